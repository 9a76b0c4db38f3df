// What a host adds to the DOS file services of a drive: reads at an offset
// from several threads, room set aside for a file, the host's own stamp of
// a file, links, and the host's names beside the DOS names. DOS has none
// of these; the converter and the chooser use them where a drive has them.
//
// Every drive implements each of them: one that has no such thing answers
// so itself (kInvalidFunction, or the DOS form unchanged), so a drive that
// passes calls on to another cannot lose one on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/dos_files.h"

namespace pagima {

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

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // Reads up to `count` bytes at `offset` (fewer only at the end of file)
  // and leaves the handle's position where it was. Several threads may read
  // one handle so at once, while one other thread reads, writes, reserves
  // or asks the length of other open handles; nothing is opened or closed
  // meanwhile. A service without such reads answers kInvalidFunction.
  virtual DosError ReadAt(FileHandle handle, std::uint64_t offset, void* buffer, std::size_t count,
                          std::size_t& done) = 0;

  // Sets aside room on the disk for the file of a writable handle to reach
  // `length` bytes from its start, so that the writes up to there need not
  // find it piece by piece. The file then reads as that long, zeros past
  // what was written, until a write of 0 bytes cuts it at its position. A
  // hint only: on any error the file is as it was, and a service or file
  // system without it answers kInvalidFunction.
  virtual DosError Reserve(FileHandle handle, std::uint64_t length) = 0;

  // The host's stamp through a handle. A service without host stamps
  // answers kInvalidFunction: its DOS time is all there is to compare.
  virtual DosError GetHostStamp(FileHandle handle, HostFileStamp& stamp) = 0;

  // Whether the file open as `file` is the very entry a replacement would
  // take the place of, reached through a link of another name (a text
  // "a.txt" that is a link to "a.pcx"): the replacement would take its
  // only copy away. Two names of one file (hard links) are not: the other
  // name keeps it. A service without links answers false.
  virtual DosError ReachesReplacedEntry(FileHandle file, FileHandle replacement, bool& reaches) = 0;

  // Whether the file open as `file` is the very file whose name a
  // replacement would take, by any name or link: a picture put there takes
  // that name from the text. A service without links answers false.
  virtual DosError HoldsReplacedFile(FileHandle file, FileHandle replacement, bool& holds) = 0;

  // A replacement (as CreateReplacement makes) for a host path: UTF-8, "/"
  // between components, relative to the current directory or absolute,
  // read as DosPathOfHostPath reads it. Its directory must exist; its last
  // component is the host name the file takes, exactly as given. A service
  // without host names answers kInvalidFunction.
  virtual DosError CreateReplacementAtHostPath(const std::string& host_path, FileHandle& handle) = 0;

  // The device name that reads a text handed over as an open descriptor
  // (standard input, kept in a seekable file): once a descriptor is
  // attached, OpenForReading of this name reads it from its start, anew
  // each time. The descriptor stays the caller's. A service that cannot
  // read a descriptor answers kInvalidFunction.
  static constexpr const char* kStandardInputDevice = "CON";
  virtual DosError AttachStandardInput(int descriptor) = 0;

  // Where DOS names meet the host's own. A service without host names of
  // its own has no host paths (kFileNotFound), gives every DOS path as its
  // long form and no host name.
  //
  // The DOS path that reaches the host entry a host path names: "/" or "\"
  // between components, relative to the current directory or absolute,
  // each component a host name (exactly, or in other letter case when only
  // one entry is written so) or a DOS name; a mask in the last component
  // stays a mask. The path is the host's bytes: a component that is not
  // UTF-8 reaches only the entry of exactly those bytes. kFileNotFound or
  // kPathNotFound when it names nothing.
  virtual DosError DosPathOfHostPath(const std::string& host_path, std::string& dos_path) = 0;
  // The long form of a DOS path, as a user knows it: every component that
  // stands for an entry whose host name is not its DOS name is written with
  // the host name (in CP866; a host name CP866 cannot write keeps its DOS
  // name). Components that reach nothing stay as given.
  virtual std::string LongPathName(const std::string& dos_path) = 0;
  // The host name (UTF-8, as the host writes it) of the file or directory
  // a DOS path reaches; empty when it reaches none, or the service has no
  // host names.
  virtual std::string HostNameOf(const std::string& dos_path) = 0;
  // The host path (UTF-8) of a DOS path, as a user of the host would write
  // it: relative when it lies below the working directory; components that
  // reach nothing as given. A service without host names gives the DOS
  // path.
  virtual std::string HostPathOf(const std::string& dos_path) = 0;
  // The host's own words for why the last operation that answered `error`
  // failed ("File too large" for a full disk that is a file-size limit); a
  // service that does not know them gives HostReasonOfDosError.
  virtual std::string HostReason(DosError error) = 0;
};

// The host's usual words for a DOS error ("No such file or directory" for
// file not found), as its C library says them.
std::string HostReasonOfDosError(DosError error);

// The file services of a drive as the platform hands them out: its DOS
// services and what the host adds to them.
class DriveFiles : public DosFiles, public HostFiles {};

}  // namespace pagima
