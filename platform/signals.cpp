#include "platform/signals.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace pagima {

namespace {

// Signals whose default action ends the process and that come from outside
// (a user, a timer, a limit), not from a fault of the program itself. The
// real-time signals join them (their numbers are known only at run time).
constexpr int kCleanedUpSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                     SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// The table the handler reads. It is changed only while the signals are
// held back, so the handler never sees a slot half-written.
struct TemporarySlot {
  volatile sig_atomic_t used = 0;
  int directory_fd = -1;
  char name[NAME_MAX + 1] = {};
};
TemporarySlot g_temporaries[kTemporarySlots];
// Threads that convert side by side register and forget their files at
// the same time, one at a time under the lock; the handler only reads the
// table, and a slot counts once `used`.
std::mutex g_registering;

// Terminal settings to put back, innermost last; `g_terminal_depth` slots
// are in use. Changed only while the signals are held back.
struct TerminalSlot {
  int fd = -1;
  termios settings{};
};
constexpr int kTerminalSlots = 4;
TerminalSlot g_terminals[kTerminalSlots];
volatile sig_atomic_t g_terminal_depth = 0;

void RemoveTemporariesAndDie(int signal_number) {
  const int saved_errno = errno;
  for (TemporarySlot& slot : g_temporaries) {
    if (slot.used != 0) ::unlinkat(slot.directory_fd, slot.name, 0);
  }
  if (g_terminal_depth > 0) {
    const TerminalSlot& terminal = g_terminals[g_terminal_depth - 1];
    ::tcsetattr(terminal.fd, TCSANOW, &terminal.settings);
  }
  errno = saved_errno;
  // Ends the process as the signal would have: the signal is blocked while
  // its handler runs and strikes, with its default action, on return.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

sigset_t CleanedUpSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kCleanedUpSignals) sigaddset(&set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
  return set;
}

}  // namespace

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: 0..fd-1 are open by now.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void InstallSignalHandlers() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int s : kIgnoredSignals) ::sigaction(s, &ignore, nullptr);

  struct sigaction clean {};
  clean.sa_handler = RemoveTemporariesAndDie;
  clean.sa_mask = CleanedUpSet();
  for (int s = 1; s < NSIG; ++s) {
    if (sigismember(&clean.sa_mask, s) != 1) continue;
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    struct sigaction before {};
    if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &clean, nullptr);
  }
}

sigset_t CleanedUpSignals() { return CleanedUpSet(); }

// The mask of the calling thread only: the helper threads keep theirs.
SignalHold::SignalHold() {
  const sigset_t set = CleanedUpSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

SignalHold::~SignalHold() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

TerminalRestoreOnSignal::TerminalRestoreOnSignal(int fd, const termios& settings) {
  SignalHold hold;
  previous_slot_ = g_terminal_depth;
  // Nesting deeper than the table keeps the outermost settings, which are
  // the user's own.
  if (previous_slot_ < kTerminalSlots) {
    g_terminals[previous_slot_] = TerminalSlot{fd, settings};
    g_terminal_depth = previous_slot_ + 1;
  }
}

TerminalRestoreOnSignal::~TerminalRestoreOnSignal() {
  SignalHold hold;
  g_terminal_depth = previous_slot_ < kTerminalSlots ? previous_slot_ : kTerminalSlots;
}

int RegisterTemporary(int directory_fd, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  const std::lock_guard<std::mutex> one_at_a_time(g_registering);
  SignalHold hold;
  for (std::size_t i = 0; i < kTemporarySlots; ++i) {
    TemporarySlot& slot = g_temporaries[i];
    if (slot.used != 0) continue;
    slot.directory_fd = directory_fd;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.used = 1;
    return static_cast<int>(i);
  }
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= kTemporarySlots) return;
  const std::lock_guard<std::mutex> one_at_a_time(g_registering);
  SignalHold hold;
  g_temporaries[slot].used = 0;
}

std::size_t RegisteredTemporaries() {
  const std::lock_guard<std::mutex> one_at_a_time(g_registering);
  std::size_t count = 0;
  for (const TemporarySlot& slot : g_temporaries) count += slot.used != 0 ? 1 : 0;
  return count;
}

}  // namespace pagima
