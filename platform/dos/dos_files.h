// DOS file services: the drive, directory, search, attribute, time-stamp and
// handle operations that the library and the converter ask of DOS.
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

// The host's own stamp of an open file, at full precision: which file it
// is, and when its content and its entry last changed. A rewrite that
// keeps the length and the DOS time (which counts in steps of two seconds)
// still moves it, and so does one that sets the modification time back; a
// file put in the place of another is another file.
struct HostFileStamp {
  std::uint64_t device = 0;
  std::uint64_t file = 0;  // the file's number on its device
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;  // the entry: content, times, links, rights
  std::int64_t changed_nanoseconds = 0;

  bool operator==(const HostFileStamp&) const = default;
};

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

  // Reads up to `count` bytes at `offset` (fewer only at the end of file)
  // and leaves the handle's position where it was. Several threads may read
  // one handle so at once, while one other thread reads, writes, reserves
  // or asks the length of other open handles; nothing is opened or closed
  // meanwhile. A service without such reads answers kInvalidFunction.
  virtual DosError ReadAt(FileHandle handle, std::uint64_t offset, void* buffer, std::size_t count, std::size_t& done) {
    (void)handle;
    (void)offset;
    (void)buffer;
    (void)count;
    done = 0;
    return dos_error::kInvalidFunction;
  }

  // Sets aside room on the disk for the file of a writable handle to reach
  // `length` bytes from its start, so that the writes up to there need not
  // find it piece by piece. The file then reads as that long, zeros past
  // what was written, until a write of 0 bytes cuts it at its position. A
  // hint only: on any error the file is as it was, and a service or file
  // system without it answers kInvalidFunction.
  virtual DosError Reserve(FileHandle handle, std::uint64_t length) {
    (void)handle;
    (void)length;
    return dos_error::kInvalidFunction;
  }

  // Date and time stamp through a handle (function 57h).
  virtual DosError GetFileTime(FileHandle handle, std::uint16_t& date, std::uint16_t& time) = 0;
  virtual DosError SetFileTime(FileHandle handle, std::uint16_t date, std::uint16_t time) = 0;
  // The host's stamp through a handle. A service without host stamps
  // answers kInvalidFunction: its DOS time is all there is to compare.
  virtual DosError GetHostStamp(FileHandle handle, HostFileStamp& stamp) {
    (void)handle;
    stamp = HostFileStamp{};
    return dos_error::kInvalidFunction;
  }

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
  // Whether the file open as `file` is the very entry a replacement would
  // take the place of, reached through a link of another name (a text
  // "a.txt" that is a link to "a.pcx"): the replacement would take its
  // only copy away. Two names of one file (hard links) are not: the other
  // name keeps it. A service without links answers false.
  virtual DosError ReachesReplacedEntry(FileHandle file, FileHandle replacement, bool& reaches) {
    (void)file;
    (void)replacement;
    reaches = false;
    return dos_error::kNone;
  }

  // The same for a host path (UTF-8, "/" between components, relative to
  // the current directory or absolute, read as DosPathOfHostPath reads
  // it): its directory must exist, and its last component is the host
  // name the file takes, exactly as given.
  virtual DosError CreateReplacementAtHostPath(const std::string& host_path, FileHandle& handle) {
    (void)host_path;
    (void)handle;
    return dos_error::kInvalidFunction;
  }
  // Whether the file open as `file` is the very file whose name a
  // replacement would take, by any name or link: a picture put there takes
  // that name from the text. A service without links answers false.
  virtual DosError HoldsReplacedFile(FileHandle file, FileHandle replacement, bool& holds) {
    (void)file;
    (void)replacement;
    holds = false;
    return dos_error::kNone;
  }

  // The device name that reads a text handed over as an open descriptor
  // (the process's standard input, kept in a seekable file): once a
  // descriptor is attached, OpenForReading of this name reads it from its
  // start, each time anew. The descriptor stays the caller's.
  static constexpr const char* kStandardInputDevice = "CON";
  virtual DosError AttachStandardInput(int descriptor) {
    (void)descriptor;
    return dos_error::kInvalidFunction;
  }

  // Where DOS names meet the host's own. A service without host names of
  // its own has no host paths and gives every DOS path as its long form.
  //
  // The DOS path that reaches the host entry a host path names: "/" or "\"
  // between components, relative to the current directory or absolute,
  // each component a host name (exact, UTF-8 or CP866) or a DOS name; a
  // mask in the last component stays a mask. kFileNotFound or
  // kPathNotFound when it names nothing.
  virtual DosError DosPathOfHostPath(const std::string& host_path, std::string& dos_path) {
    (void)host_path;
    (void)dos_path;
    return dos_error::kFileNotFound;
  }
  // The long form of a DOS path, as a user knows it: every component that
  // stands for an entry whose host name is not its DOS name is written with
  // the host name (in CP866; a host name CP866 cannot write keeps its DOS
  // name). Components that reach nothing stay as given.
  virtual std::string LongPathName(const std::string& dos_path) { return dos_path; }
  // The host name (UTF-8, as the host writes it) of the file or directory
  // a DOS path reaches; empty when it reaches none, or the service has no
  // host names.
  virtual std::string HostNameOf(const std::string& dos_path) {
    (void)dos_path;
    return {};
  }
};

}  // namespace pagima
