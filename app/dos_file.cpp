/*
 * Ties a DOS handle to the lifetime of one object: a factory opens it, each call's status passes
 * through CheckDos, and Close or else the destructor gives the handle back.
 */
#include "app/dos_file.h"

#include "app/fatal_error.h"

namespace pagima {

DosFile DosFile::OpenForReading(DosFiles& files, const std::string& name) {
  FileHandle handle = 0;
  CheckDos(files.OpenForReading(name, handle));
  return DosFile(files, handle);
}

DosFile DosFile::Create(DosFiles& files, const std::string& name) {
  FileHandle handle = 0;
  CheckDos(files.Create(name, handle));
  return DosFile(files, handle);
}

DosFile::DosFile(DosFile&& other) noexcept : files_(other.files_), handle_(other.handle_), open_(other.open_) {
  other.open_ = false;
}

DosFile::~DosFile() {
  if (open_) files_->Close(handle_);
}

std::size_t DosFile::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  CheckDos(files_->Read(handle_, buffer, count, done));
  return done;
}

void DosFile::Write(const void* buffer, std::size_t count) {
  std::size_t done = 0;
  CheckDos(files_->Write(handle_, buffer, count, done));
  if (done != count) throw FatalError(failure::kDiskFull);
}

void DosFile::Close() {
  // Cleared before the call, because a failing close throws and the destructor would then close
  // the same handle a second time.
  open_ = false;
  CheckDos(files_->Close(handle_));
}

void DeleteFile(DosFiles& files, const std::string& name) { CheckDos(files.Delete(name)); }

}  // namespace pagima
