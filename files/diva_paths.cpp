/*
 * Resolves a typed DOS path against a drive's current directory and checks the parts against DOS
 * naming rules. SplitPath cuts the text in two, gets from GetDriveDirectory the absolute directory
 * that a relative one is joined to, and passes both halves to CheckFileName. A negative status
 * means done, zero short memory, and a positive one a refusal or DOS error.
 */
#include "files/diva_paths.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/dos/host_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/memory.h"

namespace pagima {

namespace {

constexpr std::uint32_t kGeneralMemoryNeeded = 8192;
constexpr std::uint32_t kStringMemoryNeeded = 1024;
constexpr std::int16_t kHighestDrive = 255;  // the service takes a drive byte

// The characters of file names, compared after upper-casing: the two
// wildcards, then the characters that directory paths take as well.
constexpr std::string_view kAllowedFileNameChars = "*?!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~.\\";
constexpr std::string_view kAllowedNameChars = kAllowedFileNameChars.substr(2);

constexpr std::size_t kLongestBase = 8;
constexpr std::size_t kLongestExtension = 3;  // characters after the dot
constexpr std::size_t kLongestExtensionWithDot = 4;

namespace status {
constexpr std::int16_t kDone = -1;
constexpr std::int16_t kMemoryShort = 0;
constexpr std::int16_t kPathNotFound = 1;
constexpr std::int16_t kAccessDenied = 2;
constexpr std::int16_t kInvalidDrive = 3;
constexpr std::int16_t kNotSameDevice = 4;
constexpr std::int16_t kBadName = 5;
constexpr std::int16_t kOtherError = 6;
}  // namespace status

// The letter of a drive number; 0 is the current drive.
char DriveLetter(Platform& platform, std::int16_t drive) {
  // CurrentDrive counts from 0 but drive numbers from 1, hence '@', the character before 'A': 3
  // gives 'C'.
  return drive == 0 ? static_cast<char>('A' + platform.files->CurrentDrive()) : static_cast<char>('@' + drive);
}

std::int16_t StatusOfDosError(DosError error) {
  switch (error) {
    case dos_error::kPathNotFound:
      return status::kPathNotFound;
    case dos_error::kAccessDenied:
      return status::kAccessDenied;
    case dos_error::kInvalidDrive:
      return status::kInvalidDrive;
    case dos_error::kNotSameDevice:
      return status::kNotSameDevice;
    default:
      return status::kOtherError;
  }
}

bool MemoryShort(Platform& platform) {
  return !HasFreeMemory(platform.memory, kGeneralMemoryNeeded, kStringMemoryNeeded);
}

}  // namespace

void GetDriveDirectory(Platform& platform, std::int16_t drive, std::string& path, std::int16_t& status) {
  status = status::kMemoryShort;
  if (MemoryShort(platform)) return;
  if (drive < 0) {
    status = status::kAccessDenied;
    return;
  }
  // A number past the drive byte would wrap round onto a real drive.
  if (drive > kHighestDrive) {
    status = status::kInvalidDrive;
    return;
  }
  std::string directory;
  const DosError error = platform.files->CurrentDirectory(static_cast<std::uint8_t>(drive), directory);
  if (error != dos_error::kNone) {
    status = StatusOfDosError(error);
    return;
  }
  const char letter = DriveLetter(platform, drive);
  // The service's text ends at a zero byte, if it holds one.
  directory = directory.substr(0, directory.find('\0'));
  std::string result = std::string(1, letter) + ":\\" + directory;
  // A root is just "C:\", three characters, and already ends in a backslash; anything longer gets
  // one here. SplitPath relies on that ending when it appends a relative directory.
  if (result.size() > 3) result += '\\';
  path = AsciiUpper(result);
  status = status::kDone;
}

// `path` must not be the same string as `name`, which is overwritten while `path` is still being
// read. All three parts are filled in even when the status reports a failure.
void SplitPath(Platform& platform, const std::string& path, std::string& dir, std::string& name, std::string& ext,
               std::int16_t& status) {
  status = status::kMemoryShort;
  std::int16_t drive = 0;
  // Positions from 0 here.
  const std::size_t last_backslash = path.rfind('\\');
  std::size_t name_start = last_backslash == std::string::npos ? 0 : last_backslash + 1;
  std::size_t dir_start = 0;
  if (path.size() >= 2 && path[1] == ':') {
    const auto first = static_cast<std::uint8_t>(AsciiUpper(path[0]));
    // 'C' is 67 and gives 3. A digit gives a negative number, which GetDriveDirectory refuses.
    drive = static_cast<std::int16_t>(first - 64);
    dir_start = 2;
    if (last_backslash == std::string::npos) name_start = 2;
  }
  name = AsciiLower(path.substr(name_start));
  // The comparison guards text like "\:x", where name_start is 1 and dir_start 2, so the unsigned
  // difference would wrap.
  const std::string typed_dir =
      AsciiUpper(name_start > dir_start ? path.substr(dir_start, name_start - dir_start) : std::string());

  // The drive directory comes upper-cased, like the typed one.
  std::string absolute;
  GetDriveDirectory(platform, drive, absolute, status);
  const bool from_root = !typed_dir.empty() && typed_dir[0] == '\\';
  if (from_root && status == status::kPathNotFound) {
    // A current directory that cannot be reached matters to relative
    // names only; this one needs just the drive letter.
    absolute.assign(1, DriveLetter(platform, drive)).append(":");
    status = status::kDone;
  }
  // With "C:\DIR\" current, "\WORK\" keeps only "C:" and becomes "C:\WORK\", while "WORK\" becomes
  // "C:\DIR\WORK\". The min stops resize from padding an empty string with zero bytes after a
  // failure.
  if (from_root) absolute.resize(std::min<std::size_t>(absolute.size(), 2));
  absolute.append(typed_dir);
  dir = std::move(absolute);

  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) {
    ext.assign(1, '.');
  } else {
    // Extra characters are dropped before the check: "notes.text" gives ".tex".
    ext = name.substr(dot, kLongestExtensionWithDot);
    name.erase(dot);
  }
  if (status != status::kDone) return;
  // Position 3 skips the drive letter and the colon, which is not in the allowed set. With no name
  // typed, the second check sees just ".", which passes.
  if (CheckFileName(3, dir) == 0 || CheckFileName(0, name + ext) == 0) status = status::kBadName;
}

// A positive result is the place, from 1, of the last character in the set for that mode: "a*"
// gives 1 in file-name mode.
std::int16_t CheckFileName(std::int16_t start, const std::string& name) {
  if (name.find("\\\\") != std::string::npos || name.find("..") != std::string::npos) return 0;
  std::string_view allowed = kAllowedNameChars;
  std::size_t first = 0;  // from 0
  if (start == 0) {
    if (name.find('\\') != std::string::npos) return 0;
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
      if (name.size() > kLongestBase) return 0;
    } else {
      // The dot's index is the base length: 8 in "readme12.txt", leaving 12 - 8 - 1 = 3 for the
      // extension.
      if (dot > kLongestBase) return 0;
      if (name.size() - dot - 1 > kLongestExtension) return 0;
      if (name.find('.', dot + 1) != std::string::npos) return 0;
    }
    allowed = kAllowedFileNameChars;
  } else if (start > 0) {
    first = static_cast<std::size_t>(start - 1);
  }
  // Refuses an empty name or a start past its end, so the loop runs at least once and `place` is a
  // real position.
  if (first >= name.size()) return 0;
  std::size_t place = 0;
  for (std::size_t i = first; i < name.size(); ++i) {
    place = allowed.find(AsciiUpper(name[i]));
    if (place == std::string_view::npos) return 0;
  }
  return static_cast<std::int16_t>(place + 1);
}

}  // namespace pagima
