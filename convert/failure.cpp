/*
 * Turns DOS error codes into the program's failure numbers through one table and throws them as
 * FatalError. Both CheckDos overloads return quietly on kNone and otherwise take the number from
 * FailureOfDosError; the one given a HostFiles also asks it for the host's reason, and only after
 * an error.
 */
#include "convert/failure.h"

namespace pagima {

namespace {

struct DosFailure {
  DosError error;
  FailureNumber number;
};

// Several errors may share a number, but a second row for the same error would have no effect: the
// search stops at the first match.
constexpr DosFailure kDosFailures[] = {
    {dos_error::kFileNotFound, failure::kFileNotFound},
    {dos_error::kPathNotFound, failure::kPathNotFound},
    {dos_error::kTooManyOpenFiles, failure::kTooManyFiles},
    {dos_error::kAccessDenied, failure::kPathFileAccessError},
    {dos_error::kInsufficientMemory, failure::kOutOfMemory},
    {dos_error::kInvalidDrive, failure::kDeviceUnavailable},
    {dos_error::kNotSameDevice, failure::kRenameAcrossDisks},
    {dos_error::kNoMoreFiles, failure::kFileNotFound},
    // A read-only file system: the file cannot be written there, as with
    // a write-protected file.
    {dos_error::kWriteProtected, failure::kPathFileAccessError},
    {dos_error::kDriveNotReady, failure::kDiskNotReady},
    {dos_error::kWriteFault, failure::kDeviceIoError},
    {dos_error::kReadFault, failure::kDeviceIoError},
    {dos_error::kGeneralFailure, failure::kDeviceIoError},
    {dos_error::kDiskFull, failure::kDiskFull},
};

}  // namespace

FailureNumber FailureOfDosError(DosError error) {
  for (const DosFailure& row : kDosFailures) {
    if (row.error == error) return row.number;
  }
  // An error with no row still gets a number, 5, so CheckDos has one to throw.
  return failure::kIllegalFunctionCall;
}

void CheckDos(DosError error, const std::string& file) {
  if (error != dos_error::kNone) throw FatalError(FailureOfDosError(error), file);
}

void CheckDos(HostFiles& files, DosError error, const std::string& file) {
  if (error != dos_error::kNone) throw FatalError(FailureOfDosError(error), file, files.HostReason(error));
}

}  // namespace pagima
