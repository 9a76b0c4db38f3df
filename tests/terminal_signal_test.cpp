// A signal that ends the run while the program holds the terminal in a mode
// of its own (no echo, no line editing, raw keys) leaves the terminal as the
// user had it. Each case runs in a child process on a pseudo-terminal of its
// own; the parent looks at the terminal's settings after the child died.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/hosts/console.h"
#include "platform/signals.h"

namespace pagima {
namespace {

constexpr tcflag_t kUserModes = ICANON | ECHO;

class TerminalSignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal_, 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(terminal_, &settings), 0);
    settings.c_lflag |= kUserModes;
    ASSERT_EQ(::tcsetattr(terminal_, TCSANOW, &settings), 0);
  }
  void TearDown() override {
    ::close(terminal_);
    ::close(master_);
  }

  tcflag_t Modes() const {
    termios settings{};
    return ::tcgetattr(terminal_, &settings) == 0 ? settings.c_lflag & kUserModes : 0;
  }

  int master_ = -1;
  int terminal_ = -1;
};

// In the child: the pseudo-terminal becomes standard input.
void UseAsStandardInput(int terminal) {
  if (::dup2(terminal, 0) != 0) std::_Exit(3);
  InstallSignalHandlers();
}

// In the child: sends the signal once standard input has left the user's
// modes, from another thread while the main one waits for a key. A child
// whose terminal never changed ends with status 6 instead, which fails the
// test: a signal then would prove nothing.
void SignalOnceTheTerminalChanges(int signal_number) {
  std::thread([signal_number] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      termios settings{};
      if (::tcgetattr(0, &settings) == 0 && (settings.c_lflag & kUserModes) != kUserModes) break;
      if (std::chrono::steady_clock::now() >= end) std::_Exit(6);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(::getpid(), signal_number);
  }).detach();
}

TEST_F(TerminalSignalTest, CtrlCDuringTheUsageKeyWaitGivesTheTerminalBack) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        UseAsStandardInput(terminal_);
        HostConsole console;
        SignalOnceTheTerminalChanges(SIGINT);
        console.WaitForKey();
        std::_Exit(5);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_EQ(Modes(), kUserModes);
}

}  // namespace
}  // namespace pagima
