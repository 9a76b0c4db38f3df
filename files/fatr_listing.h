// FATR: directory listings, file attributes and time stamps.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bounded_array.h"
#include "platform/context.h"

namespace pagima {

// Lists the entries matching `mask` into result[1..count]. `count` is the
// capacity on entry and the number listed on return. `level` chooses the
// line format, `flags` the attribute filter. Status -1 done, -2 filled to
// capacity, 0 memory short, 1..9 refusals and mapped DOS errors (1 also
// when `result` does not hold the slots 1..capacity). Lines are handed over
// only for a complete listing; on any other status `result` is untouched.
void ListDirectory(Platform& platform, BoundedArray<std::string>& result, std::int16_t& count, std::int16_t level,
                   std::uint16_t flags, const std::string& mask, std::int16_t& status);

// A negative `attributes` reads the file's attributes into it; 0..63 sets them.
void AccessFileAttributes(Platform& platform, const std::string& name, std::int16_t& attributes,
                          std::int16_t& status);

// `set` 0 reads the DOS date and time words into `date` and `time`; any
// other value stamps them on the file.
void AccessFileTime(Platform& platform, const std::string& name, std::uint16_t& date, std::uint16_t& time,
                    std::uint16_t set, std::int16_t& status);

}  // namespace pagima
