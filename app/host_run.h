// The host command line's run: every FILE named is converted, several side
// by side, each in a context of its own, and reported in the order named.
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

namespace pagima {

// `arguments` are those after the program's name, the first beginning
// with "-". Returns the exit status: the worst of the files' (a failure
// before a refusal before success), 2 for options that cannot be carried
// out (nothing is read or written then).
int RunHostCommandLine(Platform& platform, const std::vector<std::string>& arguments);

}  // namespace pagima
