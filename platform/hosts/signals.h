// The process's footing on the host: standard streams that are always
// open, signals that do not leave half-written files behind.
//
// A signal handler can reach only process-wide state, so the temporary
// files it must remove are kept in one fixed table here; everything else
// of the program lives in objects.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>

struct termios;

namespace pagima {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes the place of a standard stream.
void OpenClosedStandardStreams();

// Ignores SIGPIPE (a console that goes away shows as failed writes, which
// the console survives) and SIGXFSZ (a file-size limit shows as a full
// disk). SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the registered
// temporary files and then end the process by the same signal, so the
// parent sees it killed by that signal (a shell reports 128 + its number).
void InstallSignalHandlers();

// Holds back the signals above for as long as it lives: a temporary file is
// created and registered, or renamed and forgotten, in one step as far as
// those signals can tell.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t saved_;
};

// Puts a terminal's settings back should one of the signals above end the
// process while it lives: a key wait that turned off echo and line editing
// must not leave the user's shell that way after Ctrl+C or a kill. The
// settings of the innermost living object are the ones put back.
class TerminalRestoreOnSignal {
 public:
  TerminalRestoreOnSignal(int fd, const termios& settings);
  ~TerminalRestoreOnSignal();
  TerminalRestoreOnSignal(const TerminalRestoreOnSignal&) = delete;
  TerminalRestoreOnSignal& operator=(const TerminalRestoreOnSignal&) = delete;

 private:
  int previous_slot_;
};

// Room for as many temporary files as the drive has handles, and one more.
inline constexpr std::size_t kTemporarySlots = 16;

// Registers a host path to remove should one of the signals end the
// process; the slot, or -1 when the table is full or the path too long.
int RegisterTemporary(const std::string& path);
// Takes a path off the table (it was renamed into place or removed).
void ForgetTemporary(int slot);

// The paths registered now, for tests.
std::size_t RegisteredTemporaries();

}  // namespace pagima
