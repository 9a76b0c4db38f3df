// The program as a process among others: closed streams, a reader that goes
// away, a file-size limit, signals at any moment, two runs on one file, a
// working directory that has gone. Whatever happens, a picture is complete
// or absent, and nothing else is left in the directory.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pcx_test_support.h"

extern char** environ;

namespace pagima {
namespace {

namespace fs = std::filesystem;

class ProcessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pgXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    top_ = pattern;
    dir_ = top_ + "/work";
    fs::create_directory(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  // A whole file in one read (pictures here run to 130 MB).
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  }
  // The host names in the work directory, hidden ones included.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  }
  // Runs a shell command in the work directory; its exit status.
  int Shell(const std::string& command) const {
    const int status = std::system(("cd '" + dir_ + "' && { " + command + "\n}").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string Exe() { return std::string("'") + PAGIMA_EXE + "'"; }

  // Starts the program in the work directory with its output in logs.
  pid_t Start(const std::vector<std::string>& arguments) const {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (top_ + "/out.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (top_ + "/err.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    std::vector<char*> argv;
    std::string exe = PAGIMA_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, PAGIMA_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
  }

  std::string top_;
  std::string dir_;
};

// The largest text allowed, with varied bytes so that the picture is large.
std::string LargestText() {
  std::string line;
  unsigned seed = 7;
  for (int i = 0; i < 4095; ++i) {
    seed = seed * 1103515245u + 12345u;
    line += "abcdefghij XYZ.,"[(seed >> 16) % 16];
  }
  std::string text;
  for (int i = 0; i < 2730; ++i) text += line + "\r\n";
  return text;
}

testing::Picture Decoded(const std::string& bytes) {
  return testing::DecodePcx(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

TEST_F(ProcessRun, ClosedStandardStreamsNeverTakeThePicturesPlace) {
  Write("a.txt", "Hello\r\n");
  for (const char* closed : {">&-", "2>&-", ">&- 2>&- <&-"}) {
    SCOPED_TRACE(closed);
    fs::remove(dir_ + "/a.pcx");
    ASSERT_EQ(Shell(Exe() + " /D a.txt " + closed), 0);
    const testing::Picture picture = Decoded(Read("a.pcx"));
    ASSERT_TRUE(picture.ok) << picture.error;
    EXPECT_EQ(picture.width, 40);
    EXPECT_EQ(picture.height, 12);
    EXPECT_EQ(Names(), (std::set<std::string>{"a.pcx", "a.txt"}));
  }
}

TEST_F(ProcessRun, AReaderThatGoesAwayDoesNotCutThePictureShort) {
  Write("max.txt", LargestText());
  ASSERT_EQ(Shell(Exe() + " /D max.txt"), 0);
  const std::string whole = Read("max.pcx");
  fs::remove(dir_ + "/max.pcx");
  // The status of the program, not of head, is kept.
  ASSERT_EQ(Shell("{ " + Exe() + " /D max.txt; echo $? >../status; } | head -c 10 >/dev/null"), 0);
  std::ifstream status_file(top_ + "/status");
  int status = -1;
  status_file >> status;
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Read("max.pcx") == whole) << "the picture differs from a whole one";
  EXPECT_EQ(Names(), (std::set<std::string>{"max.pcx", "max.txt"}));
}

TEST_F(ProcessRun, AFileSizeLimitIsAFullDiskAndLeavesNoPicture) {
  Write("max.txt", LargestText());
  Write("max.pcx", "an older picture");
  // 1 MiB in blocks of 1024 bytes.
  EXPECT_EQ(Shell("ulimit -f 1024 && " + Exe() + " /D max.txt >../out.log 2>../err.log"), 1);
  // The host's own reason beside the DOS message.
  EXPECT_TRUE(Read("../err.log").ends_with("\\max.pcx\nOut of disk space\npagima: max.pcx: File too large\n"))
      << Read("../err.log");
  EXPECT_EQ(Names(), (std::set<std::string>{"max.pcx", "max.txt"}));
  EXPECT_EQ(Read("max.pcx"), "an older picture");
}

TEST_F(ProcessRun, AWorkingDirectoryThatHasGoneIsNotTheRoot) {
  fs::create_directory(dir_ + "/gone");
  EXPECT_EQ(Shell("cd gone && rmdir ../gone && " + Exe() + " /D '*.txt' >'" + top_ + "/out.log' 2>'" + top_ +
                  "/err.log'"),
            1);
  EXPECT_EQ(Read("../err.log"), "\n*.TXT\nFile access error\npagima: *.TXT: No such file or directory\n");
  EXPECT_EQ(Read("../out.log"), "");
}

// The bytes of the picture the program is writing: the largest file it
// has open in `directory` but for `text`, or nothing when it has none open
// there. The picture may be unnamed until it is put in place, so it is
// found through the program's descriptors, not the directory.
std::optional<std::uintmax_t> PictureBytesWritten(pid_t pid, const std::string& directory, const std::string& text) {
  const std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
  std::optional<std::uintmax_t> largest;
  std::error_code error;
  for (fs::directory_iterator it(descriptors, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    const std::string target = fs::read_symlink(it->path(), ignored).string();
    if (!target.starts_with(directory + "/") || target == directory + "/" + text) continue;
    struct stat info {};
    if (::stat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    largest = std::max(largest.value_or(0), static_cast<std::uintmax_t>(info.st_size));
  }
  return largest;
}

// A signal at a moment of the run: before the picture is begun, as it is
// begun, half way through it, once it is written whole and is about to be
// put in place. Each moment is a state the test waits for, seen through
// the program's open picture. The older picture stays until the whole new
// one takes its name; a caught signal leaves nothing else, and SIGKILL,
// which allows no clean-up, never leaves an empty or short picture.
TEST_F(ProcessRun, ASignalLeavesTheOlderPictureOrTheWholeNewOne) {
  Write("max.txt", LargestText());
  ASSERT_EQ(Shell(Exe() + " /D max.txt >/dev/null"), 0);
  const std::string whole = Read("max.pcx");
  const std::string older = "an older picture";
  struct Signal {
    const char* name;
    int number;
  };
  struct Moment {
    const char* what;
    double share;  // of the picture's bytes written; negative: at once, before any
    bool certain;  // the run cannot end before the moment is seen
  };
  const Signal signals[] = {{"SIGINT", SIGINT},     {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
                            {"SIGUSR1", SIGUSR1},   {"SIGUSR2", SIGUSR2}, {"SIGALRM", SIGALRM},
                            {"SIGXCPU", SIGXCPU},   {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
                            {"SIGKILL", SIGKILL}};
  const Moment moments[] = {{"before the picture is begun", -1.0, true},
                            {"as the picture is begun", 0.0, true},
                            {"half way through the picture", 0.5, true},
                            // Put in place at once: the run may be over before it is seen.
                            {"once the picture is written whole", 1.0, false}};
  for (const Signal& s : signals) {
    for (const Moment& m : moments) {
      SCOPED_TRACE(std::string(s.name) + " " + m.what);
      Write("max.pcx", older);
      const pid_t pid = Start({"/D", "max.txt"});
      ASSERT_GT(pid, 0);
      int status = 0;
      bool ended = false;
      if (m.share >= 0) {
        // The older picture is open too, for the test of its replacement:
        // the new one is the first to hold more than it.
        const auto wanted = std::max<std::uintmax_t>(
            static_cast<std::uintmax_t>(m.share * static_cast<double>(whole.size())), older.size() + 1);
        // Looked at as often as it can be: the wait is for the program's
        // state, which it passes through at its own pace.
        for (;;) {
          const std::optional<std::uintmax_t> written = PictureBytesWritten(pid, dir_, "max.txt");
          if (written && *written >= wanted) break;
          if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
          }
          std::this_thread::yield();
        }
        EXPECT_TRUE(!ended || !m.certain) << "the run ended before the moment came";
      }
      if (!ended) {
        ::kill(pid, s.number);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      }
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), s.number);
      } else {
        // The run was over before the signal came.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      }
      const std::string left = Read("max.pcx");
      EXPECT_TRUE(left == older || left == whole) << left.size() << " bytes: neither the older picture nor the new";
      // SIGKILL between linking the finished picture in and renaming it
      // may leave its hidden name; a caught signal never does, and a later
      // run in the directory removes what SIGKILL left.
      if (s.number == SIGKILL) {
        Write("later.txt", "later\r\n");
        EXPECT_EQ(Shell(Exe() + " /D later.txt >/dev/null"), 0);
        fs::remove(dir_ + "/later.txt");
        fs::remove(dir_ + "/later.pcx");
      }
      EXPECT_EQ(Names(), (std::set<std::string>{"max.pcx", "max.txt"}));
    }
  }
}

// A signal while the usage text waits for a key with the terminal raw and
// without echo: the terminal is the user's again afterwards, whichever
// signal it was.
TEST_F(ProcessRun, ASignalDuringAKeyWaitGivesTheTerminalBack) {
  constexpr tcflag_t kUserModes = ICANON | ECHO;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal_name = ::ptsname(master);
  const int terminal = ::open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  const auto modes = [&] {
    termios settings{};
    return ::tcgetattr(terminal, &settings) == 0 ? settings.c_lflag & kUserModes : tcflag_t{0};
  };
  for (const int number : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF}) {
    SCOPED_TRACE(std::string(::sigabbrev_np(number)));
    termios settings{};
    ASSERT_EQ(::tcgetattr(terminal, &settings), 0);
    settings.c_lflag |= kUserModes;
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &settings), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal, 0);
    posix_spawn_file_actions_adddup2(&actions, terminal, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string exe = PAGIMA_EXE;
    std::string usage = "/?";
    char* argv[] = {exe.data(), usage.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, PAGIMA_EXE, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The key wait has begun once the terminal has left the user's modes.
    int status = 0;
    bool ended = false;
    while (modes() == kUserModes && !ended) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(ended) << "the usage text did not wait for a key";
    ::kill(pid, number);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
    EXPECT_EQ(modes(), kUserModes);
  }
  ::close(terminal);
  ::close(master);
}

// A picture that may be written but not replaced: its directory is not
// writable, or it stands in a sticky directory (as /tmp is) and belongs to
// another user. The run ends with "File access error" and the older picture
// is left as it was. Run as root, the program is started as nobody, and the
// files belong to root; otherwise only the directory that cannot be written
// is tried (another user's file cannot be made).
TEST_F(ProcessRun, APictureThatCannotBeReplacedIsLeftAsItWas) {
  struct Case {
    const char* what;
    mode_t directory_mode;
    bool needs_root;
  };
  const Case cases[] = {{"directory not writable", 0555, false}, {"sticky directory of all", 01777, true}};
  const bool root = ::geteuid() == 0;
  const std::string as_other = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  fs::permissions(top_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !root) continue;
    fs::permissions(dir_, fs::perms::all);
    Write("a.txt", "Hello\r\n");
    Write("a.pcx", "an older picture");
    fs::permissions(dir_ + "/a.pcx", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                         fs::perms::others_exec));
    ASSERT_EQ(::chmod(dir_.c_str(), root && !c.needs_root ? 0755 : c.directory_mode), 0);
    EXPECT_EQ(Shell(as_other + Exe() + " /D a.txt >../out.log 2>../err.log"), 1) << Read("../err.log");
    EXPECT_TRUE(Read("../err.log").ends_with("\\a.pcx\nFile access error\npagima: a.pcx: Permission denied\n"))
        << Read("../err.log");
    EXPECT_EQ(Read("a.pcx"), "an older picture");
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    EXPECT_EQ(Names(), (std::set<std::string>{"a.pcx", "a.txt"}));
  }
}

// A replacement takes the mode, owner and group of the picture it replaces,
// before it takes the name; what the process may not give (another owner,
// a group it is not in) is not handed to its own group instead. Run as
// root, the cases that need another user's files run, some of them with
// the program started as nobody; otherwise only the user's own picture.
TEST_F(ProcessRun, APictureKeepsTheModeOwnerAndGroupOfTheOneItReplaces) {
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNoGroup = 65534;
  const bool root = ::geteuid() == 0;
  const uid_t me = ::geteuid();
  const gid_t my_group = ::getegid();
  struct Case {
    const char* what;
    bool needs_root;
    bool as_nobody;  // the program runs as nobody (when the test runs as root)
    uid_t owner;
    gid_t group;
    mode_t mode;
    uid_t want_owner;
    gid_t want_group;
    mode_t want_mode;
  };
  const Case cases[] = {
      {"own private picture", false, false, me, my_group, 0600, me, my_group, 0600},
      {"own picture readable by all", false, false, me, my_group, 0604, me, my_group, 0604},
      {"root: another user's private picture", true, false, kNobody, kNoGroup, 0600, kNobody, kNoGroup, 0600},
      {"root: another group's picture", true, false, 0, kNoGroup, 0640, 0, kNoGroup, 0640},
      {"nobody: own private picture", true, true, kNobody, kNoGroup, 0600, kNobody, kNoGroup, 0600},
      {"nobody: own picture of a group not its own", true, true, kNobody, 0, 0640, kNobody, kNoGroup, 0600},
      {"nobody: root's picture", true, true, 0, 0, 0664, kNobody, kNoGroup, 0604},
  };
  ASSERT_EQ(::chmod(top_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  Write("a.txt", "Hello\r\n");
  ASSERT_EQ(::chmod((dir_ + "/a.txt").c_str(), 0644), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !root) continue;
    const std::string picture = dir_ + "/a.pcx";
    Write("a.pcx", "an older picture");
    ASSERT_EQ(::chown(picture.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(picture.c_str(), c.mode), 0);
    const std::string as = c.as_nobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    ASSERT_EQ(Shell("umask 022; " + as + Exe() + " /D a.txt >../out.log 2>../err.log"), 0) << Read("../err.log");
    struct stat info {};
    ASSERT_EQ(::stat(picture.c_str(), &info), 0);
    EXPECT_EQ(Read("a.pcx").substr(0, 1), "\x0A");  // the new picture
    EXPECT_EQ(info.st_mode & 07777, c.want_mode);
    EXPECT_EQ(info.st_uid, c.want_owner);
    EXPECT_EQ(info.st_gid, c.want_group);
    EXPECT_EQ(Names(), (std::set<std::string>{"a.pcx", "a.txt"}));
  }
}

// The hidden name of a picture that SIGKILL left is removed by a later run
// that writes into its directory, when it is exactly such a name, a plain
// file of the user's, and its process is no PAGIMA run any more; anything
// else of that look is left alone. A process "running as PAGIMA" is one
// whose command name says so (here a copy of sleep named pagima).
TEST_F(ProcessRun, ALaterRunRemovesTheHiddenPicturesOfGoneRunsOnly) {
  const auto started = [](const std::string& program) {
    char seconds[] = "600";
    std::string name = program;
    char* argv[] = {name.data(), seconds, nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
  };
  const pid_t gone = started("/bin/true");
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  fs::copy_file("/bin/sleep", top_ + "/pagima");
  const pid_t running_pagima = started(top_ + "/pagima");
  const pid_t running_other = started("/bin/sleep");
  ASSERT_GT(running_pagima, 0);
  ASSERT_GT(running_other, 0);
  const auto hidden = [](pid_t pid, const std::string& tail) { return ".pagima-" + std::to_string(pid) + tail; };
  const bool root = ::geteuid() == 0;
  struct Case {
    std::string name;
    const char* kind;  // "file", "directory" or "link"
    bool others;       // owned by another user (needs root)
    bool removed;
  };
  const std::vector<Case> cases = {
      {hidden(gone, "-1.tmp"), "file", false, true},
      {hidden(gone, "-27.tmp"), "file", false, true},
      {hidden(running_other, "-1.tmp"), "file", false, true},
      {hidden(running_pagima, "-1.tmp"), "file", false, false},
      {hidden(gone, "-2.tmp"), "file", true, false},
      {hidden(gone, "-3.tmp"), "directory", false, false},
      {hidden(gone, "-4.tmp"), "link", false, false},
      {hidden(gone, "-1.tmp.bak"), "file", false, false},
      {hidden(gone, "-1.TMP"), "file", false, false},
      {hidden(gone, "-01.tmp"), "file", false, false},
      {".pagima-0" + std::to_string(gone) + "-1.tmp", "file", false, false},
      {hidden(gone, "-x.tmp"), "file", false, false},
      {hidden(gone, ".tmp"), "file", false, false},
      {"pagima-" + std::to_string(gone) + "-1.tmp", "file", false, false},
  };
  Write("a.txt", "Hello\r\n");
  std::set<std::string> left = {"a.txt", "a.pcx"};
  for (const Case& c : cases) {
    if (c.others && !root) continue;
    const std::string path = dir_ + "/" + c.name;
    if (std::string(c.kind) == "directory") {
      fs::create_directory(path);
    } else if (std::string(c.kind) == "link") {
      fs::create_symlink("a.txt", path);
    } else {
      Write(c.name, "a picture of a run that was killed");
    }
    if (c.others) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    if (!c.removed) left.insert(c.name);
  }
  EXPECT_EQ(Shell(Exe() + " /D a.txt >../out.log 2>../err.log"), 0) << Read("../err.log");
  EXPECT_EQ(Names(), left);
  for (const pid_t pid : {running_pagima, running_other}) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

// Standard output that cannot be written (a full disk): the run says so on
// the error stream and ends with 1 instead of 0, as the host's own tools
// do; the picture of a batch run is written all the same.
TEST_F(ProcessRun, AFullStandardOutputIsReportedAndFailsTheRun) {
  Write("a.txt", "Hello\r\n");
  for (const char* arguments : {"--help", "--version", "/D a.txt"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Shell(Exe() + " " + arguments + " >/dev/full 2>../err.log"), 1);
    EXPECT_EQ(Read("../err.log"), "pagima: write error: No space left on device\n");
  }
  EXPECT_EQ(Read("a.pcx").substr(0, 1), "\x0A");
  EXPECT_EQ(Shell(Exe() + " --help >/dev/null 2>../err.log"), 0);
  EXPECT_EQ(Read("../err.log"), "");
}

// A directory that may be searched and written but not read (mode 733 of
// another user, or 333 of one's own): a text named exactly is converted
// there, since opening it needs no listing; a mask, which does, finds
// nothing. Run as root, the program is started as nobody.
TEST_F(ProcessRun, AnExactNameIsReachedInADirectoryThatCannotBeRead) {
  const bool root = ::geteuid() == 0;
  const std::string as_other = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  ASSERT_EQ(::chmod(top_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  fs::create_directory(dir_ + "/wx");
  Write("wx/a.txt", "Hello\r\n");
  Write("wx/Long name.txt", "Hello\r\n");
  ASSERT_EQ(::chmod((dir_ + "/wx").c_str(), root ? 0733 : 0333), 0);
  EXPECT_EQ(Shell(as_other + Exe() + " /D wx/a.txt >../out.log 2>../err.log"), 0) << Read("../err.log");
  EXPECT_EQ(Shell(as_other + Exe() + " /D 'wx/Long name.txt' >../out.log 2>../err.log"), 0) << Read("../err.log");
  EXPECT_EQ(Shell(as_other + Exe() + " /D 'wx/*.txt' >../out.log 2>../err.log"), 2);
  ASSERT_EQ(::chmod((dir_ + "/wx").c_str(), 0755), 0);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_ + "/wx")) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a.pcx", "a.txt", "Long name.pcx", "Long name.txt"}));
  EXPECT_EQ(Read("wx/a.pcx").substr(0, 1), "\x0A");
}

// Two runs on one text at once, each with its own code page: the picture
// left is one of the two, whole, and neither run fails.
TEST_F(ProcessRun, TwoRunsOnOneTextLeaveOneWholePicture) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "\xC0\xC1\xC2 \xE0\xE1 line " + std::to_string(i) + "\r\n";
  Write("c.txt", text);
  ASSERT_EQ(Shell(Exe() + " /D c.txt >/dev/null"), 0);
  const std::string dos = Read("c.pcx");
  ASSERT_EQ(Shell(Exe() + " /W c.txt >/dev/null"), 0);
  const std::string win = Read("c.pcx");
  ASSERT_NE(dos, win);
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int status = Shell("( " + Exe() + " /D c.txt >../d.log 2>&1; echo $? >../d.status ) & ( " + Exe() +
                             " /W c.txt >../w.log 2>&1; echo $? >../w.status ) & wait");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Read("../d.status"), "0\n") << Read("../d.log");
    EXPECT_EQ(Read("../w.status"), "0\n") << Read("../w.log");
    const std::string left = Read("c.pcx");
    EXPECT_TRUE(left == dos || left == win) << left.size() << " bytes, neither picture";
    EXPECT_EQ(Names(), (std::set<std::string>{"c.pcx", "c.txt"}));
  }
}

}  // namespace
}  // namespace pagima
