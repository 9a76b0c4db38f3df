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
// disk). Every other signal that would end the process and can be caught
// without a fault behind it (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT
// and the real-time signals) removes the registered temporary files, puts
// the terminal back and then ends the process by the same signal, so the
// parent sees it killed by that signal (a shell reports 128 + its number).
void InstallSignalHandlers();

// The signals InstallSignalHandlers cleans up after, for tests.
sigset_t CleanedUpSignals();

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

// Registers a file to remove should one of the signals end the process:
// `name` in the directory open as `directory_fd`, which must stay open
// until the file is forgotten. The slot, or -1 when the table is full or
// the name too long.
int RegisterTemporary(int directory_fd, const std::string& name);
// Takes a path off the table (it was renamed into place or removed).
void ForgetTemporary(int slot);

// The paths registered now, for tests.
std::size_t RegisteredTemporaries();

}  // namespace pagima
