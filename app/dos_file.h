// One open DOS file for the converter. Every failure becomes a FatalError;
// a file still open when the object goes away (a failure on the way) is
// closed quietly.
#pragma once

#include <cstddef>
#include <string>

#include "platform/dos/dos_files.h"

namespace pagima {

class DosFile {
 public:
  // Opens an existing file for reading / creates (truncates) one for writing.
  static DosFile OpenForReading(DosFiles& files, const std::string& name);
  static DosFile Create(DosFiles& files, const std::string& name);

  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&&) = delete;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();

  // Reads up to `count` bytes; 0 at the end of the file.
  std::size_t Read(void* buffer, std::size_t count);

  // Writes all `count` bytes; a short write is a full disk.
  void Write(const void* buffer, std::size_t count);

  void Close();

 private:
  DosFile(DosFiles& files, FileHandle handle) : files_(&files), handle_(handle), open_(true) {}

  DosFiles* files_;
  FileHandle handle_;
  bool open_;
};

// Deletes a file; a failure is fatal.
void DeleteFile(DosFiles& files, const std::string& name);

}  // namespace pagima
