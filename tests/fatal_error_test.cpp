/*
 * Checks the path from an error to the text the user sees: DOS codes and C++ exceptions become
 * failure numbers, numbers become messages, and a report puts the message on the console with a
 * sound and a pause. The mappings are driven by tables, while the report runs on a fake console,
 * clock and sound, so no real time passes.
 */
#include "app/fatal_error.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "doubles/fake_clock.h"
#include "doubles/fake_console.h"
#include "doubles/fake_sound.h"
#include "platform/devices/clock.h"
#include "platform/devices/sound.h"
#include "platform/hosts/console.h"

namespace pagima {
namespace {

TEST(FatalError, MessageOfEveryFailureNumber) {
  struct Case {
    FailureNumber number;
    const char* message;
  };
  const Case cases[] = {
      {6, "Overflow"},          {11, "Overflow"},          {7, "Out of memory"},     {14, "Out of memory"},
      {15, "Out of memory"},    {24, "Device I/O error"},  {25, "Device I/O error"}, {57, "Device I/O error"},
      {67, "Device I/O error"},    {68, "Device I/O error"},  {70, "Device I/O error"}, {71, "Device I/O error"},
      {72, "Device I/O error"}, {61, "Out of disk space"}, {53, "Bad file name"},     {64, "Bad file name"},
      {75, "File access error"}, {76, "File access error"}, {5, "Undefined error"}, {74, "Undefined error"},
      {0, "Undefined error"},
  };
  // The number is streamed into the failure text because all rows share this one line.
  for (const Case& c : cases) EXPECT_STREQ(FatalMessage(c.number), c.message) << c.number;
}

TEST(FatalError, DosErrorsEndWithTheMessageOfTheirClass) {
  struct Case {
    DosError error;
    const char* message;
  };
  const Case cases[] = {
      {dos_error::kFileNotFound, "Bad file name"},        {dos_error::kPathNotFound, "File access error"},
      {dos_error::kAccessDenied, "File access error"},    {dos_error::kTooManyOpenFiles, "Device I/O error"},
      {dos_error::kInsufficientMemory, "Out of memory"},  {dos_error::kDiskFull, "Out of disk space"},
      {dos_error::kWriteFault, "Device I/O error"},       {dos_error::kReadFault, "Device I/O error"},
      {dos_error::kGeneralFailure, "Device I/O error"},   {dos_error::kDriveNotReady, "Device I/O error"},
      {dos_error::kWriteProtected, "File access error"},   {dos_error::kInvalidDrive, "Device I/O error"},
      {dos_error::kInvalidHandle, "Undefined error"},
  };
  for (const Case& c : cases) {
    try {
      // Has to throw for each row; if it returns, ADD_FAILURE records the row and the loop goes on
      // to the next.
      CheckDos(c.error);
      ADD_FAILURE() << "no failure for " << c.error;
    } catch (const FatalError& e) {
      EXPECT_STREQ(FatalMessage(e.Number()), c.message) << c.error;
    }
  }
  // The no-error code must pass through silently, so callers can wrap every DOS result in
  // CheckDos.
  EXPECT_NO_THROW(CheckDos(dos_error::kNone));
}

TEST(FatalError, HostExceptionsHaveNumbers) {
  auto number_of = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      // Has to run inside the handler, because the current exception exists only while it is being
      // handled.
      return FailureOfCurrentException();
    }
    // Reached only when the thrower returns normally; -1 matches none of the expected numbers.
    return FailureNumber{-1};
  };
  EXPECT_EQ(number_of([] { throw std::bad_alloc(); }), failure::kOutOfMemory);
  // Asking for more than max_size() throws std::length_error before any allocation, so this is
  // distinct from running out of memory.
  EXPECT_EQ(number_of([] { std::string().reserve(std::string().max_size() + 1); }), failure::kStringTooLong);
  EXPECT_EQ(number_of([] { throw FatalError(failure::kDiskFull); }), failure::kDiskFull);
  // An int is not a std::exception, so this covers the fallback for foreign types.
  EXPECT_EQ(number_of([] { throw 42; }), failure::kIllegalFunctionCall);
}

TEST(FatalError, ReportIsYellowOnRedWithBeepAndPause) {
  for (const bool terminal : {true, false}) {
    FakeConsole console;
    console.error_terminal = terminal;
    FakeClock clock(1000.0);
    FakeSound sound;
    Platform platform;
    platform.console = &console;
    platform.clock = &clock;
    platform.sound = &sound;
    ReportFatalError(platform, failure::kDiskFull);
    EXPECT_EQ(console.errors, "\n<14,4>Out of disk space<reset>\n");
    EXPECT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.Count(0), 1);
    EXPECT_EQ(console.Text(), "");  // standard output is left alone
    // The fake clock starts at 1000.0, so a terminal must see at least two seconds pass, while
    // redirected errors must cost less than one.
    if (terminal) {
      EXPECT_GE(clock.Now(), 1002.0);
    } else {
      EXPECT_LT(clock.Now(), 1001.0);
    }
  }
}

}  // namespace
}  // namespace pagima
