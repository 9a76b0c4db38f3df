// Run-time failures. Every failure that ends the program carries a failure
// number. Code that meets one throws FatalError; the program entry catches
// it, lets the routines on the way clean up (no half-written picture is
// left behind) and hands the number to the program's report.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "platform/dos/host_files.h"

namespace pagima {

using FailureNumber = std::int16_t;

namespace failure {
inline constexpr FailureNumber kIllegalFunctionCall = 5;
inline constexpr FailureNumber kOverflow = 6;
inline constexpr FailureNumber kOutOfMemory = 7;
inline constexpr FailureNumber kDivisionByZero = 11;
inline constexpr FailureNumber kOutOfStringSpace = 14;
inline constexpr FailureNumber kStringTooLong = 15;
inline constexpr FailureNumber kDeviceTimeout = 24;
inline constexpr FailureNumber kDeviceFault = 25;
inline constexpr FailureNumber kFileNotFound = 53;
inline constexpr FailureNumber kDeviceIoError = 57;
inline constexpr FailureNumber kDiskFull = 61;
inline constexpr FailureNumber kBadFileName = 64;
inline constexpr FailureNumber kTooManyFiles = 67;
inline constexpr FailureNumber kDeviceUnavailable = 68;
inline constexpr FailureNumber kPermissionDenied = 70;
inline constexpr FailureNumber kDiskNotReady = 71;
inline constexpr FailureNumber kDiskMediaError = 72;
inline constexpr FailureNumber kRenameAcrossDisks = 74;
inline constexpr FailureNumber kPathFileAccessError = 75;
inline constexpr FailureNumber kPathNotFound = 76;
}  // namespace failure

// A failure, the DOS name of the file whose operation failed (empty when
// no file is to blame) and the host's own words for why (empty when
// unknown).
class FatalError : public std::exception {
 public:
  explicit FatalError(FailureNumber number, std::string file = {}, std::string host_reason = {})
      : number_(number), file_(std::move(file)), host_reason_(std::move(host_reason)) {}
  FailureNumber Number() const { return number_; }
  const std::string& File() const { return file_; }
  const std::string& HostReason() const { return host_reason_; }
  const char* what() const noexcept override { return "fatal run-time failure"; }

 private:
  FailureNumber number_;
  std::string file_;
  std::string host_reason_;
};

// The failure number of a DOS error code (never 0 for a non-zero code).
FailureNumber FailureOfDosError(DosError error);

// Throws the failure of `error`, naming `file`, unless it is 0.
void CheckDos(DosError error, const std::string& file = {});
// The same, with the host's words for the failure as `files` gives them.
void CheckDos(HostFiles& files, DosError error, const std::string& file);

}  // namespace pagima
