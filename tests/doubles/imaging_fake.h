// An imaging kit for tests that stands in front of a real one: it passes
// every operation on, records the names of those called, can make one
// operation fail with an error of the test's choosing (without passing it
// on), and can say that there is no expanded memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/imaging_kit.h"

namespace pagima {

class ScriptedImagingKit final : public ImagingKit {
 public:
  // Names of the operations, as `calls` records them and `fail` takes them.
  static constexpr const char* kSetWorkBuffer = "set work buffer";
  static constexpr const char* kReadHeader = "read header";
  static constexpr const char* kBufferSize = "buffer size";
  static constexpr const char* kExpandedMemoryPresent = "expanded memory present";
  static constexpr const char* kFreeMemory = "free memory";
  static constexpr const char* kCreateBuffer = "create buffer";
  static constexpr const char* kLoadFile = "load file";
  static constexpr const char* kSelectDisplayType = "select display type";
  static constexpr const char* kGraphicsOn = "graphics on";
  static constexpr const char* kGraphicsOff = "graphics off";
  static constexpr const char* kViewBuffer = "view buffer";
  static constexpr const char* kFreeBuffer = "free buffer";

  explicit ScriptedImagingKit(ImagingKit& real) : real_(real) {}

  std::int16_t SetWorkBuffer(void* buffer, std::uint32_t bytes) override;
  std::int16_t ReadHeader(const std::string& name, PcxFileHeader& header) override;
  std::int32_t BufferSize(std::int16_t type, std::int32_t width, std::int32_t height) override;
  std::int16_t ExpandedMemoryPresent() override;
  std::uint32_t FreeMemory(std::int16_t kind) override;
  std::int16_t CreateBuffer(std::int16_t kind, std::uint32_t& handle, std::int16_t type, std::int32_t width,
                            std::int32_t height) override;
  std::int16_t LoadFile(const std::string& name, std::uint32_t handle) override;
  std::int16_t SelectDisplayType(std::int16_t type) override;
  std::int16_t Graphics(std::int16_t on) override;
  std::int16_t ViewBuffer(std::uint32_t handle, std::int32_t width, std::int32_t height, std::int16_t left,
                          std::int16_t top, std::int16_t right, std::int16_t bottom, std::int16_t option) override;
  std::int16_t FreeBuffer(std::uint32_t handle) override;

  std::string fail;  // the operation that fails; empty: none
  std::int16_t error = -1;
  bool expanded_memory = true;
  std::vector<std::string> calls;
  std::vector<std::int16_t> kinds_created;  // memory kind of every buffer created

 private:
  // Records the call; true when it is the one to fail.
  bool Fails(const char* operation);

  ImagingKit& real_;
};

}  // namespace pagima
