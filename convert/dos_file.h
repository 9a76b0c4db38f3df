// One open DOS file for the converter. Every failure becomes a FatalError
// that names the file; a file still open when the object goes away (a
// failure on the way) is closed quietly, and a replacement not committed
// is discarded with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/host_files.h"

namespace pagima {

class DosFile {
 public:
  // Opens an existing file for reading / creates (truncates) one for writing.
  static DosFile OpenForReading(DriveFiles& files, const std::string& name);
  static DosFile Create(DriveFiles& files, const std::string& name);
  // A file that takes the place of `name` only at Commit, complete.
  static DosFile CreateReplacement(DriveFiles& files, const std::string& name);
  // The same for a host path, the name exactly as given.
  static DosFile CreateReplacementAtHostPath(DriveFiles& files, const std::string& host_path);

  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&&) = delete;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();

  // Reads up to `count` bytes; 0 at the end of the file.
  std::size_t Read(void* buffer, std::size_t count);
  // Whether the service reads at a given offset (ReadAt): from several
  // threads at once, while this file's other calls come from one thread.
  bool ReadsAt();
  // Reads up to `count` bytes at `offset` (fewer only at the end of the
  // file) and leaves the position where it was.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count);

  // Writes all `count` bytes; a short write is a full disk.
  void Write(const void* buffer, std::size_t count);

  // Sets aside room for the file to reach `length` bytes; true when it did,
  // and the file then reads as that long until CutHere. Any failure leaves
  // the file as it was and only says false: the writes find their room.
  bool Reserve(std::uint64_t length);
  // Cuts the file at its position.
  void CutHere();

  // The length and the DOS date and time words of the open file.
  std::uint32_t Length();
  void Stamp(std::uint16_t& date, std::uint16_t& time);
  // The host's stamp of the open file; false when the service has none.
  bool HostStamp(HostFileStamp& stamp);
  // Whether this open file is the entry `replacement` would take the place
  // of, reached through a link of another name (see HostFiles).
  bool ReachesReplacedEntry(const DosFile& replacement);
  // Whether this open file is the file whose name `replacement` would take,
  // by any name or link.
  bool HoldsReplacedFile(const DosFile& replacement);

  void Close();
  // Closes a replacement and puts it in place of its name.
  void Commit();

 private:
  DosFile(DriveFiles& files, FileHandle handle, const std::string& name)
      : files_(&files), handle_(handle), open_(true), name_(name) {}

  DriveFiles* files_;
  FileHandle handle_;
  bool open_;
  std::string name_;
};

// Deletes a file; a failure is fatal.
void DeleteFile(DriveFiles& files, const std::string& name);

}  // namespace pagima
