#include "platform/imaging/fresh_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14 on; older hosts refuse it
#endif

namespace pagima {

void HostFreshPages::MakeReady(std::uint8_t* from, std::size_t bytes) const {
  // Only the host pages wholly inside the range: the call takes whole
  // pages, and the bytes around them belong to no one else's page here.
  const auto host_page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(from) + host_page - 1) / host_page * host_page;
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(from) + bytes) / host_page * host_page;
  if (end <= begin) return;
  // Making pages ready only spares the first writes their faults: where the
  // host refuses, the writes fault them in as they would have anyway.
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace pagima
