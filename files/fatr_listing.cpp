#include "files/fatr_listing.h"

namespace pagima {

// Placeholder until the module lands: nothing is ever found.
void ListDirectory(Platform&, BoundedArray<std::string>&, std::int16_t& count, std::int16_t, std::uint16_t,
                   const std::string&, std::int16_t& status) {
  count = 0;
  status = 8;
}

void AccessFileAttributes(Platform&, const std::string&, std::int16_t&, std::int16_t& status) { status = 8; }

void AccessFileTime(Platform&, const std::string&, std::uint16_t&, std::uint16_t&, std::uint16_t,
                    std::int16_t& status) {
  status = 8;
}

}  // namespace pagima
