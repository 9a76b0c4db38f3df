// DOS file services: the drive, directory, search, attribute, time-stamp and
// handle operations that the library and the converter ask of DOS. What a
// host adds to them (reads at an offset, room set aside, host stamps and
// host names) is the other half of a drive, platform/dos/host_files.h.
//
// Names are CP866 byte strings in DOS form (drive letter, "\" separators,
// 8.3 components). Every operation reports a DOS error code; 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pagima {

using DosError = std::uint16_t;

// The DOS error codes the system maps onto its own statuses.
namespace dos_error {
inline constexpr DosError kNone = 0;
inline constexpr DosError kInvalidFunction = 1;
inline constexpr DosError kFileNotFound = 2;
inline constexpr DosError kPathNotFound = 3;
inline constexpr DosError kTooManyOpenFiles = 4;
inline constexpr DosError kAccessDenied = 5;
inline constexpr DosError kInvalidHandle = 6;
inline constexpr DosError kInsufficientMemory = 8;
inline constexpr DosError kInvalidDrive = 15;
inline constexpr DosError kNotSameDevice = 17;
inline constexpr DosError kNoMoreFiles = 18;
inline constexpr DosError kWriteProtected = 19;
inline constexpr DosError kDriveNotReady = 21;
inline constexpr DosError kSeekError = 25;
inline constexpr DosError kWriteFault = 29;
inline constexpr DosError kReadFault = 30;
inline constexpr DosError kGeneralFailure = 31;
inline constexpr DosError kDiskFull = 39;
}  // namespace dos_error

// Attribute bits of a directory entry.
namespace dos_attr {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolumeLabel = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
}  // namespace dos_attr

// The search result area that find-first fills and find-next advances. The
// fields are those DOS places at offsets 15h..2Ah of its 43-byte area; the
// rest of that area (DOS's own search state) is `search`, owned by the
// service, released when the last copy of the area goes away.
struct FindData {
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;  // DOS time word: hhhhhmmm mmmsssss (seconds / 2)
  std::uint16_t date = 0;  // DOS date word: yyyyyyym mmmddddd (years since 1980)
  std::uint32_t size = 0;
  std::string name;  // 8.3 name in upper case, at most 12 characters
  std::shared_ptr<void> search;
};

using FileHandle = std::uint16_t;

enum class SeekOrigin : std::uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };

class DosFiles {
 public:
  virtual ~DosFiles() = default;

  // Current drive as an index, 0 = A (function 19h).
  virtual std::uint8_t CurrentDrive() = 0;
  // Current directory of a drive (0 = current, 1 = A), without drive letter
  // and without leading "\", empty for the root (function 47h).
  virtual DosError CurrentDirectory(std::uint8_t drive, std::string& path) = 0;

  // Find first / find next (functions 4Eh / 4Fh). `attributes` is the search
  // attribute: ordinary files always match; directories, hidden and system
  // entries only when their bit is given.
  virtual DosError FindFirst(const std::string& mask, std::uint8_t attributes, FindData& area) = 0;
  virtual DosError FindNext(FindData& area) = 0;

  // Attributes of a file or directory (function 43h).
  virtual DosError GetAttributes(const std::string& name, std::uint8_t& attributes) = 0;
  virtual DosError SetAttributes(const std::string& name, std::uint8_t attributes) = 0;

  // Handles (functions 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h). Create truncates an
  // existing file. A short write with no error code means the disk is full;
  // the real service reports that as kDiskFull instead.
  virtual DosError OpenForReading(const std::string& name, FileHandle& handle) = 0;
  virtual DosError Create(const std::string& name, FileHandle& handle) = 0;
  virtual DosError Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& done) = 0;
  virtual DosError Write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done) = 0;
  virtual DosError Seek(FileHandle handle, std::int64_t offset, SeekOrigin origin, std::uint32_t& position) = 0;
  virtual DosError Length(FileHandle handle, std::uint32_t& length) = 0;
  virtual DosError Close(FileHandle handle) = 0;

  // Date and time stamp through a handle (function 57h).
  virtual DosError GetFileTime(FileHandle handle, std::uint16_t& date, std::uint16_t& time) = 0;
  virtual DosError SetFileTime(FileHandle handle, std::uint16_t date, std::uint16_t time) = 0;

  // Functions 41h and 56h.
  virtual DosError Delete(const std::string& name) = 0;
  virtual DosError Rename(const std::string& from, const std::string& to) = 0;

  // A file written in safety, after the manner of function 5Ah (a fresh file
  // of the service's choosing in a directory): it is created out of sight in
  // the directory of `name` and takes that name only through
  // CommitReplacement, complete, in one step. Closing its handle with Close
  // discards it, and so does the end of the process: no one ever sees it
  // half-written under `name`.
  virtual DosError CreateReplacement(const std::string& name, FileHandle& handle) = 0;
  // Closes a handle of CreateReplacement and puts its file in place of the
  // name it was created for, replacing an entry of that name unless it is
  // read-only or a directory (5). On any error the file is discarded.
  virtual DosError CommitReplacement(FileHandle handle) = 0;
};

}  // namespace pagima
