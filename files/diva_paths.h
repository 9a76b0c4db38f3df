// DIVA: path and file-name utilities. Turns a typed path into an absolute
// upper-case directory, a lower-case name and a lower-case extension, and
// checks names against the characters DOS accepts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/context.h"

namespace pagima {

// Current directory of a drive (0 = current, 1 = A) as "C:\DIR\". Status -1
// done, 0 memory short, 1..4 and 6 mapped DOS errors, 2 also for a negative
// drive; `path` is unchanged unless the status is -1.
void GetDriveDirectory(Platform& platform, std::int16_t drive, std::string& path, std::int16_t& status);

// Splits `path` into dir ("C:\WORK\"), name ("readme") and ext (".txt", or
// "." for none). Status as GetDriveDirectory, plus 5 for a refused name.
void SplitPath(Platform& platform, const std::string& path, std::string& dir, std::string& name, std::string& ext,
               std::int16_t& status);

// 0 when `name` is refused, a positive value when it is accepted. Start 0 is
// file-name mode (8.3, wildcards allowed); any other start is the position
// (from 1) where a directory path is examined.
std::int16_t CheckFileName(std::int16_t start, const std::string& name);

}  // namespace pagima
