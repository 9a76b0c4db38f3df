#include "files/diva_paths.h"

namespace pagima {

// Placeholder until the module lands: everything is refused.
void GetDriveDirectory(Platform&, std::int16_t, std::string&, std::int16_t& status) { status = 6; }

void SplitPath(Platform&, const std::string&, std::string&, std::string&, std::string&, std::int16_t& status) {
  status = 6;
}

std::int16_t CheckFileName(std::int16_t, const std::string&) { return 0; }

}  // namespace pagima
