/*
 * Ties one open DOS file handle to an object, so that leaving a scope closes the file. The factory
 * functions open or create the file, and the other methods pass the handle to the DriveFiles it
 * came from, which must outlive the object. Failures are mostly handed to CheckDos with the file's
 * name, while a few probes answer with a bool instead. Close or Commit ends the use of the handle.
 */
#include "convert/dos_file.h"

#include "convert/failure.h"

namespace pagima {

DosFile DosFile::OpenForReading(DriveFiles& files, const std::string& name) {
  FileHandle handle = 0;
  CheckDos(files, files.OpenForReading(name, handle), name);
  return DosFile(files, handle, name);
}

DosFile DosFile::Create(DriveFiles& files, const std::string& name) {
  FileHandle handle = 0;
  CheckDos(files, files.Create(name, handle), name);
  return DosFile(files, handle, name);
}

DosFile DosFile::CreateReplacement(DriveFiles& files, const std::string& name) {
  FileHandle handle = 0;
  CheckDos(files, files.CreateReplacement(name, handle), name);
  return DosFile(files, handle, name);
}

DosFile DosFile::CreateReplacementAtHostPath(DriveFiles& files, const std::string& host_path) {
  FileHandle handle = 0;
  CheckDos(files, files.CreateReplacementAtHostPath(host_path, handle), host_path);
  return DosFile(files, handle, host_path);
}

DosFile::DosFile(DosFile&& other) noexcept
    : files_(other.files_), handle_(other.handle_), open_(other.open_), name_(std::move(other.name_)) {
  // The handle now belongs to the new object; without this both destructors would close it.
  other.open_ = false;
}

DosFile::~DosFile() {
  // The result is dropped here, so a caller who needs to know whether closing worked must call
  // Close.
  if (open_) files_->Close(handle_);
}

std::size_t DosFile::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  CheckDos(*files_, files_->Read(handle_, buffer, count, done), name_);
  // May be less than count, so the caller has to use the returned number.
  return done;
}

bool DosFile::ReadsAt() {
  std::size_t done = 0;
  unsigned char none = 0;
  // Asks for zero bytes at offset 0, which tests whether ReadAt works on this file without
  // fetching data; an error only means false.
  return files_->ReadAt(handle_, 0, &none, 0, done) == dos_error::kNone;
}

std::size_t DosFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  std::size_t done = 0;
  CheckDos(*files_, files_->ReadAt(handle_, offset, buffer, count, done), name_);
  return done;
}

void DosFile::Write(const void* buffer, std::size_t count) {
  std::size_t done = 0;
  CheckDos(*files_, files_->Write(handle_, buffer, count, done), name_);
  // A short write can come without an error code: 200 bytes done of 512 asked is reported as a
  // full disk.
  if (done != count) throw FatalError(failure::kDiskFull, name_, HostReasonOfDosError(dos_error::kDiskFull));
}

bool DosFile::Reserve(std::uint64_t length) { return files_->Reserve(handle_, length) == dos_error::kNone; }

// In DOS a write of zero bytes sets the file's end at the current position.
void DosFile::CutHere() { Write(nullptr, 0); }

std::uint32_t DosFile::Length() {
  std::uint32_t length = 0;
  CheckDos(*files_, files_->Length(handle_, length), name_);
  return length;
}

void DosFile::Stamp(std::uint16_t& date, std::uint16_t& time) {
  CheckDos(*files_, files_->GetFileTime(handle_, date, time), name_);
}

bool DosFile::HostStamp(HostFileStamp& stamp) {
  const DosError error = files_->GetHostStamp(handle_, stamp);
  // This one error means there is no host stamp to give; other errors go to CheckDos.
  if (error == dos_error::kInvalidFunction) return false;
  CheckDos(*files_, error, name_);
  return true;
}

bool DosFile::ReachesReplacedEntry(const DosFile& replacement) {
  bool reaches = false;
  // Both handles go to this object's DriveFiles, so the replacement must come from the same one.
  CheckDos(*files_, files_->ReachesReplacedEntry(handle_, replacement.handle_, reaches), name_);
  return reaches;
}

bool DosFile::HoldsReplacedFile(const DosFile& replacement) {
  bool holds = false;
  CheckDos(files_->HoldsReplacedFile(handle_, replacement.handle_, holds), name_);
  return holds;
}

void DosFile::Close() {
  // Cleared before the check, so that if CheckDos throws, the destructor does not close the handle
  // again.
  open_ = false;
  CheckDos(*files_, files_->Close(handle_), name_);
}

void DosFile::Commit() {
  // The commit uses up the handle, even when it fails, so the destructor must leave it alone.
  open_ = false;
  CheckDos(*files_, files_->CommitReplacement(handle_), name_);
}

void DeleteFile(DriveFiles& files, const std::string& name) { CheckDos(files, files.Delete(name), name); }

}  // namespace pagima
