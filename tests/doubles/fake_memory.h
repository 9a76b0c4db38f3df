// Memory for tests: the free amounts are whatever a test sets.
#pragma once

#include <cstdint>

#include "platform/dos/memory.h"

namespace pagima {

// Answers whatever a test has set; `lent` is what is lent out and not yet
// taken back.
class FakeMemory final : public Memory {
 public:
  static constexpr std::uint32_t kPlenty = 16u * 1024u * 1024u;

  std::uint32_t FreeGeneral() override { return general; }
  std::uint32_t FreeString() override { return string; }
  void Lend(std::uint32_t bytes) override { lent += bytes; }
  void TakeBack(std::uint32_t bytes) override { lent -= bytes; }

  std::uint32_t general = kPlenty;
  std::uint32_t string = kPlenty;
  std::uint32_t lent = 0;
};

}  // namespace pagima
