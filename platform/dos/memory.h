// Memory queries: how much general memory and string memory is free. The
// library routines refuse with their "not enough memory" status below their
// own thresholds.
#pragma once

#include <chrono>
#include <cstdint>

namespace pagima {

class Memory {
 public:
  virtual ~Memory() = default;
  virtual std::uint32_t FreeGeneral() = 0;
  virtual std::uint32_t FreeString() = 0;
  // Hands `bytes` of the program's own heap to the system, for the imaging
  // kit to take a picture buffer from, and takes them back. The host's heap
  // is the system's already, so by default neither does anything.
  virtual void Lend(std::uint32_t bytes) { static_cast<void>(bytes); }
  virtual void TakeBack(std::uint32_t bytes) { static_cast<void>(bytes); }
};

// The memory test every library routine makes first: at least `general`
// bytes of general memory and `string` bytes of string memory free. A
// platform without a memory service never runs short.
inline bool HasFreeMemory(Memory* memory, std::uint64_t general, std::uint64_t string) {
  return memory == nullptr || (memory->FreeGeneral() >= general && memory->FreeString() >= string);
}

// Answers from the host's available memory (both kinds share one pool),
// capped at the largest value a 32-bit count can hold. One reading serves
// the calls of a quarter of a second, so routines that test memory on every
// key or poll do not read the host's figures each time.
class HostMemory final : public Memory {
 public:
  std::uint32_t FreeGeneral() override;
  std::uint32_t FreeString() override;

 private:
  std::uint32_t Available();

  std::chrono::steady_clock::time_point read_at_{};
  std::uint32_t available_ = 0;
  bool read_ = false;
};

}  // namespace pagima
