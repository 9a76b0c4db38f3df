// The host's fresh pages for the kit's picture buffers, which are laid out
// in the host's large pages where it has them (2 MB on x86-64 Linux). A
// page is made ready as a first write would make it, in one call for all
// of it (MADV_POPULATE_WRITE); a host without that call (Linux before
// 5.14) leaves each page to the first write into it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/pcx_run_length.h"

namespace pagima {

class HostFreshPages final : public FreshPages {
 public:
  static constexpr std::size_t kLargePageBytes = 2u << 20;

  std::size_t PageBytes() const override { return kLargePageBytes; }
  void MakeReady(std::uint8_t* from, std::size_t bytes) const override;
};

}  // namespace pagima
