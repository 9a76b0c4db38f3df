#include "files/fatr_listing.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "platform/dos/host_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/memory.h"

namespace pagima {

namespace {

constexpr std::uint32_t kGeneralMemoryNeeded = 16384;
constexpr std::int64_t kStringMemoryBase = 1024;
// A name or mask reaches as far as a host path does (PATH_MAX less its
// NUL): names below a long directory, and masks as long as the names they
// are to match, are taken.
constexpr std::size_t kLongestName = PATH_MAX - 1;

constexpr std::uint16_t kMaskBits = 0x00FF;
constexpr std::uint16_t kHighestMask = 63;
constexpr std::uint16_t kFilterBit = 0x0100;
constexpr unsigned kRuleShift = 9;
constexpr std::uint16_t kRuleBits = 0x0007;
constexpr std::uint16_t kKeepMatchesBit = 0x1000;
constexpr std::uint16_t kFirstWideFlags = 256;
constexpr std::uint8_t kAllEntries = 63;
constexpr std::uint8_t kAttributeBits = 0x3F;

constexpr std::size_t kNameWidth = 12;
constexpr std::size_t kSizeWidth = 9;
constexpr char kDivider = '\xB3';  // the vertical line of CP866

// Attribute letters from bit 20h down to 01h.
constexpr struct {
  std::uint8_t bit;
  char letter;
} kAttributeLetters[] = {{0x20, 'A'}, {0x10, 'P'}, {0x08, 'M'}, {0x04, 'S'}, {0x02, 'H'}, {0x01, 'R'}};

namespace status {
constexpr std::int16_t kDone = -1;
constexpr std::int16_t kFull = -2;
constexpr std::int16_t kMemoryShort = 0;
constexpr std::int16_t kBadCapacity = 1;
constexpr std::int16_t kBadFlags = 2;
constexpr std::int16_t kNothingFound = 7;
constexpr std::int16_t kBadName = 9;
}  // namespace status

std::int16_t StatusOfDosError(DosError error) {
  switch (error) {
    case dos_error::kPathNotFound:
      return 3;
    case dos_error::kAccessDenied:
      return 4;
    case dos_error::kInvalidDrive:
      return 5;
    case dos_error::kNotSameDevice:
      return 6;
    case dos_error::kNoMoreFiles:
      return status::kNothingFound;
    case dos_error::kInsufficientMemory:
      // The host ran out of memory while it listed: memory was short.
      return status::kMemoryShort;
    default:
      return 8;
  }
}

bool MatchesRule(std::uint8_t attribute, std::uint8_t mask, unsigned rule) {
  switch (rule) {
    case 1:
      return (attribute & mask) != 0;
    case 2:
      return (attribute & kAttributeBits & ~mask) == 0;
    case 3:
      return (attribute & mask) == mask;
    default:
      return attribute == mask;
  }
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// Values of the time and date fields are below 100.
std::string TwoDigits(unsigned value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// The listing line of one entry at a level.
std::string LineOf(const FindData& area, const std::string& name, std::int16_t level) {
  const bool directory = (area.attribute & dos_attr::kDirectory) != 0;
  const std::string shown = Padded(directory ? AsciiUpper(name) : AsciiLower(name), kNameWidth);
  if (level == 1) return shown;

  std::string attributes;
  for (const auto& [bit, letter] : kAttributeLetters) attributes += (area.attribute & bit) != 0 ? letter : '.';
  std::string line = kDivider + shown + kDivider + attributes + kDivider;
  if (level == 2) return line;

  line += Padded(std::to_string(area.size).substr(0, kSizeWidth), kSizeWidth) + kDivider;
  if (level == 3) return line;

  const unsigned time = area.time;
  const unsigned date = area.date;
  line += TwoDigits(time >> 11) + ":" + TwoDigits((time >> 5) & 0x3F) + ":" + TwoDigits(2 * (time & 0x1F)) + kDivider;
  line += TwoDigits(date & 0x1F) + "/" + TwoDigits((date >> 5) & 0x0F) + "/" + std::to_string(1980 + (date >> 9)) +
          kDivider;
  return line;
}

bool NameRefused(const std::string& name) { return name.empty() || name.size() > kLongestName; }

}  // namespace

void ListDirectory(Platform& platform, BoundedArray<std::string>& result, std::int16_t& count, std::int16_t level,
                   std::uint16_t flags, const std::string& mask, std::int16_t& status) {
  const std::int16_t capacity = count;
  // Nothing is listed unless the listing completes.
  count = 0;
  status = status::kMemoryShort;
  const std::int64_t string_needed =
      2 * static_cast<std::int64_t>(capacity) * (13 * static_cast<std::int64_t>(level) + 1) + kStringMemoryBase;
  // A negative capacity or level asks for no string memory; it is refused below.
  if (!HasFreeMemory(platform.memory, kGeneralMemoryNeeded,
                     static_cast<std::uint64_t>(std::max<std::int64_t>(string_needed, 0)))) {
    return;
  }

  const auto attribute_mask = static_cast<std::uint8_t>(flags & kMaskBits);
  const unsigned rule = (flags >> kRuleShift) & kRuleBits;
  const bool keep_matches = (flags & kKeepMatchesBit) != 0;
  const bool filter = (flags & kFilterBit) != 0;
  const std::uint8_t search = flags < kFirstWideFlags ? attribute_mask : kAllEntries;

  // The array must hold slots 1 to capacity; writing past it would run
  // over the caller's memory.
  if (capacity <= 0 || result.Lower() > 1 || result.Upper() < capacity) {
    status = status::kBadCapacity;
    return;
  }
  if (attribute_mask > kHighestMask || (flags >= kFirstWideFlags && (rule < 1 || rule > 4))) {
    status = status::kBadFlags;
    return;
  }
  if (NameRefused(mask)) {
    status = status::kBadName;
    return;
  }

  FindData area;
  DosError error = platform.files->FindFirst(mask, search, area);
  if (error != dos_error::kNone) {
    status = StatusOfDosError(error);
    return;
  }
  // The lines are gathered first and handed over only when the listing is
  // complete, so an abandoned listing leaves the caller's array as it was.
  std::vector<std::string> lines;
  const auto wanted = static_cast<std::size_t>(capacity);
  for (;;) {
    const std::string name = area.name.substr(0, area.name.find('\0'));
    if (name.empty()) {
      // An entry without a name: the search cannot be trusted any more.
      status = status::kMemoryShort;
      return;
    }
    const bool matches = MatchesRule(area.attribute, attribute_mask, rule);
    if (!filter || matches == keep_matches) lines.push_back(LineOf(area, name, level));
    if (lines.size() == wanted) break;
    error = platform.files->FindNext(area);
    if (error == dos_error::kNoMoreFiles) break;
    if (error != dos_error::kNone) {
      // A search that breaks off is not a complete listing.
      status = StatusOfDosError(error);
      return;
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) result[static_cast<int>(i) + 1] = std::move(lines[i]);
  status = lines.size() == wanted && capacity > 1 ? status::kFull : status::kDone;
  count = static_cast<std::int16_t>(lines.size());
  if (count == 0) status = status::kNothingFound;
}

void AccessFileAttributes(Platform& platform, const std::string& name, std::int16_t& attributes,
                          std::int16_t& status) {
  status = status::kMemoryShort;
  const bool get = attributes < 0;
  if (attributes > kHighestMask) {
    status = status::kBadFlags;
    return;
  }
  if (NameRefused(name)) {
    status = status::kBadName;
    return;
  }
  DosError error = dos_error::kNone;
  if (get) {
    std::uint8_t found = 0;
    error = platform.files->GetAttributes(name, found);
    if (error == dos_error::kNone) attributes = found;
  } else {
    error = platform.files->SetAttributes(name, static_cast<std::uint8_t>(attributes));
  }
  status = error == dos_error::kNone ? status::kDone : StatusOfDosError(error);
}

void AccessFileTime(Platform& platform, const std::string& name, std::uint16_t& date, std::uint16_t& time,
                    std::uint16_t set, std::int16_t& status) {
  status = status::kMemoryShort;
  if (NameRefused(name)) {
    status = status::kBadName;
    return;
  }
  FileHandle handle = 0;
  DosError error = platform.files->OpenForReading(name, handle);
  if (error != dos_error::kNone) {
    status = StatusOfDosError(error);
    return;
  }
  if (set == 0) {
    std::uint16_t found_date = 0;
    std::uint16_t found_time = 0;
    error = platform.files->GetFileTime(handle, found_date, found_time);
    if (error == dos_error::kNone) {
      date = found_date;
      time = found_time;
    }
  } else {
    error = platform.files->SetFileTime(handle, date, time);
  }
  platform.files->Close(handle);
  // A stamp that could not be read or written is reported, not passed off
  // as done.
  status = error == dos_error::kNone ? status::kDone : StatusOfDosError(error);
}

}  // namespace pagima
