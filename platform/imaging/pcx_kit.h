// The imaging kit of this host: PCX files read from the DOS drive, picture
// buffers on the heap, the view drawn on the video adapter and scrolled with
// the keyboard. It uses the services of the Platform it is given when each
// operation runs, so a display opened later is the one it draws on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/imaging/fresh_pages.h"
#include "platform/imaging/imaging_kit.h"
#include "platform/imaging/pcx_decoder.h"
#include "platform/imaging/worker_team.h"

namespace pagima {

struct Platform;

class PcxImagingKit final : public ImagingKit {
 public:
  // `threads` says how large pictures are decoded.
  explicit PcxImagingKit(Platform& platform, const PcxThreads& threads = HostPcxThreads())
      : platform_(platform), threads_(threads), team_(threads.Helpers()) {}

  std::int16_t SetWorkBuffer(void* buffer, std::uint32_t bytes) override;
  std::int16_t ReadHeader(const std::string& name, PcxFileHeader& header) override;
  std::int32_t BufferSize(std::int16_t type, std::int32_t width, std::int32_t height) override;
  std::int16_t ExpandedMemoryPresent() override { return 0; }
  std::uint32_t FreeMemory(std::int16_t kind) override;
  std::int16_t CreateBuffer(std::int16_t kind, std::uint32_t& handle, std::int16_t type, std::int32_t width,
                            std::int32_t height) override;
  std::int16_t LoadFile(const std::string& name, std::uint32_t handle) override;
  std::int16_t SelectDisplayType(std::int16_t type) override;
  std::int16_t Graphics(std::int16_t on) override;
  std::int16_t ViewBuffer(std::uint32_t handle, std::int32_t width, std::int32_t height, std::int16_t left,
                          std::int16_t top, std::int16_t right, std::int16_t bottom, std::int16_t option) override;
  std::int16_t FreeBuffer(std::uint32_t handle) override;

  // The packed picture of a buffer (see pcx_decoder.h), nullptr for a handle
  // the kit does not hold; and how many buffers it holds.
  const std::uint8_t* Bits(std::uint32_t handle) const;
  std::size_t BufferCount() const { return buffers_.size(); }

 private:
  struct FreeBits {
    void operator()(std::uint8_t* bits) const;
  };
  struct Buffer {
    std::unique_ptr<std::uint8_t[], FreeBits> bits;
    std::int32_t width = 0;
    std::int32_t height = 0;
  };

  Platform& platform_;
  PcxThreads threads_;
  // The threads large pictures are decoded on, started by the first.
  StandingWorkerTeam team_;
  HostFreshPages fresh_pages_;
  std::uint8_t* work_ = nullptr;
  std::uint32_t work_bytes_ = 0;
  std::int16_t display_type_ = 0;  // 0: none selected yet
  std::map<std::uint32_t, Buffer> buffers_;
  std::uint32_t next_handle_ = 1;
};

}  // namespace pagima
