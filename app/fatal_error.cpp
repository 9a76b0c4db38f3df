#include "app/fatal_error.h"

#include <new>
#include <stdexcept>
#include <string>

#include "input/klav_keyboard.h"
#include "platform/cp866.h"
#include "platform/dos/host_files.h"
#include "platform/hosts/console.h"
#include "platform/devices/sound.h"
#include "platform/devices/video.h"

namespace pagima {

namespace {

struct FailureMessage {
  FailureNumber number;
  const char* message;
};

constexpr FailureMessage kFailureMessages[] = {
    {failure::kOverflow, "Overflow"},
    {failure::kDivisionByZero, "Overflow"},
    {failure::kOutOfMemory, "Out of memory"},
    {failure::kOutOfStringSpace, "Out of memory"},
    {failure::kStringTooLong, "Out of memory"},
    {failure::kDeviceTimeout, "Device I/O error"},
    {failure::kDeviceFault, "Device I/O error"},
    {failure::kDeviceIoError, "Device I/O error"},
    {failure::kTooManyFiles, "Device I/O error"},
    {failure::kDeviceUnavailable, "Device I/O error"},
    {failure::kPermissionDenied, "Device I/O error"},
    {failure::kDiskNotReady, "Device I/O error"},
    {failure::kDiskMediaError, "Device I/O error"},
    {failure::kDiskFull, "Out of disk space"},
    {failure::kFileNotFound, "Bad file name"},
    {failure::kBadFileName, "Bad file name"},
    {failure::kPathFileAccessError, "File access error"},
    {failure::kPathNotFound, "File access error"},
};

constexpr const char* kUndefinedError = "Undefined error";

// The host's line: the program's name, the file, the reason.
constexpr const char* kProgramPrefix = "pagima: ";
// For a character of a host name that CP866 cannot write.
constexpr char kUnwritable = '?';

// Colours of the fatal message and the pause that keeps it readable.
constexpr int kMessageForeground = 14;  // yellow
constexpr int kMessageBackground = 4;   // red
constexpr double kMessageSeconds = 2.0;

constexpr std::uint8_t kTextScreenColours = 0x07;  // light grey on black

// The message on the 80 x 25 text screen: an empty line, then the text in
// yellow on red.
void ShowOnTextScreen(Platform& platform, const char* message) {
  Video& video = *platform.video;
  video.SetMode(video_mode::kText80x25);
  constexpr auto attribute = static_cast<std::uint8_t>(16 * kMessageBackground + kMessageForeground);
  constexpr int kMessageRow = 1;
  int column = 0;
  for (const char* c = message; *c != '\0' && column < kTextColumns; ++c, ++column) {
    video.WriteCell(video.ActivePage(), kMessageRow, column, {static_cast<std::uint8_t>(*c), attribute});
  }
  video.SetCursorPosition(video.ActivePage(), kMessageRow, column);
  platform.sound->Beep();
  PauseSeconds(platform, kMessageSeconds);
  video.ClearScreen(kTextScreenColours & 0x0F, kTextScreenColours >> 4);
}

// The FatalError being handled, or null for any other exception. The
// rethrow does not copy it: it lives as long as the caller's handler.
const FatalError* CurrentFatalError() {
  try {
    throw;
  } catch (const FatalError& e) {
    return &e;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

std::string FileOfCurrentException() {
  const FatalError* failed = CurrentFatalError();
  return failed != nullptr ? failed->File() : std::string();
}

std::string HostReasonOfCurrentException() {
  const FatalError* failed = CurrentFatalError();
  return failed != nullptr ? failed->HostReason() : std::string();
}

FailureNumber FailureOfCurrentException() {
  try {
    throw;
  } catch (const FatalError& e) {
    return e.Number();
  } catch (const std::bad_alloc&) {
    return failure::kOutOfMemory;
  } catch (const std::length_error&) {
    return failure::kStringTooLong;
  } catch (...) {
    return failure::kIllegalFunctionCall;
  }
}

const char* FatalMessage(FailureNumber number) {
  for (const FailureMessage& row : kFailureMessages) {
    if (row.number == number) return row.message;
  }
  return kUndefinedError;
}

void ReportFatalError(Platform& platform, FailureNumber number, bool on_screen, const std::string& file,
                      const std::string& host_reason) {
  Console& console = *platform.console;
  const bool screen = on_screen && platform.video != nullptr;
  // The text screen has its own beep and pause.
  if (screen) ShowOnTextScreen(platform, FatalMessage(number));
  // The user's terminal is not cleared: the record of the files already
  // converted stays above the message.
  console.WriteError("\n");
  if (!file.empty()) {
    // Named as the user knows it, long names and all.
    console.WriteError(VisibleText(platform.files != nullptr ? platform.files->LongPathName(file) : file));
    console.WriteError("\n");
  }
  console.SetErrorColours(kMessageForeground, kMessageBackground);
  console.WriteError(FatalMessage(number));
  if (!screen) {
    platform.sound->Beep();
    // The pause keeps the message readable; a log needs none.
    if (console.ErrorIsTerminal()) PauseSeconds(platform, kMessageSeconds);
  }
  console.RestoreErrorColours();
  console.WriteError("\n");
  if (!file.empty() && !host_reason.empty()) {
    const std::string host_path = platform.files != nullptr ? platform.files->HostPathOf(file) : file;
    console.WriteError(kProgramPrefix + VisibleText(Utf8ToCp866Substituting(host_path, kUnwritable)) + ": " +
                       VisibleText(Utf8ToCp866Substituting(host_reason, kUnwritable)) + "\n");
  }
}

}  // namespace pagima
