// The window host as a module: the program maps none of the window's
// libraries, finds its module where it is installed or beside itself, and
// gives the no-display status when the module is missing or broken.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/hosts/window_module.h"

namespace pagima {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The status of a shell command, its standard output and error in `output`.
int Shell(const std::string& command, const fs::path& output) {
  const int status = std::system((command + " >'" + output.string() + "' 2>&1 </dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Libraries of the window and the display: none of them is the program's.
const char* const kWindowLibraries[] = {"libSDL2", "libX11", "libxcb", "libwayland", "libGL", "libdbus", "libasound",
                                        "libpulse"};

TEST(WindowModule, OnlyTheModuleMapsTheWindowLibraries) {
  const fs::path out = fs::temp_directory_path() / ("pagima-ldd-" + std::to_string(::getpid()));
  ASSERT_EQ(Shell(std::string("ldd '") + PAGIMA_EXE + "'", out), 0) << ReadAll(out);
  const std::string program = ReadAll(out);
  for (const char* library : kWindowLibraries) EXPECT_EQ(program.find(library), std::string::npos) << program;
  // The same look at the module sees SDL, so the look above can see it too.
  ASSERT_EQ(Shell(std::string("ldd '") + PAGIMA_WINDOW_MODULE_FILE + "'", out), 0) << ReadAll(out);
  EXPECT_NE(ReadAll(out).find("libSDL2"), std::string::npos) << ReadAll(out);
  fs::remove(out);
}

TEST(WindowModule, NoCandidateIsTheNoDisplayReason) {
  Platform platform;
  std::string why;
  WindowModule none(std::vector<std::string>{});
  EXPECT_FALSE(none.Open(platform, why));
  EXPECT_EQ(why, "the package pagima-window is not installed: the window module pagima-window.so was not found");
  WindowModule missing({"/nonexistent/pagima-window.so"});
  EXPECT_FALSE(missing.Open(platform, why));
  EXPECT_EQ(why, "the package pagima-window is not installed: there is no /nonexistent/pagima-window.so");
  EXPECT_EQ(platform.video, nullptr);
}

// Where a copy of the program and its module stand, and what the dialogue
// then says without a display: the module's own reason once it is found.
struct LayoutCase {
  const char* what;
  const char* program;  // relative to the case's directory
  const char* module;   // empty: none
  bool broken_module;
  const char* run;      // what is started: the program, or a link to it
  const char* reason;
  friend void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.what; }
};

// A fresh directory for a copy of the program, removed afterwards.
class ScratchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pgmXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    top_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }
  fs::path top_;
};

class ProgramLayout : public ScratchTree, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ProgramLayout, FindsItsModuleOrSaysWhy) {
  const LayoutCase& c = GetParam();
  const fs::path program = top_ / c.program;
  fs::create_directories(program.parent_path());
  fs::copy_file(PAGIMA_EXE, program);
  if (*c.module != '\0') {
    const fs::path module = top_ / c.module;
    fs::create_directories(module.parent_path());
    if (c.broken_module) {
      std::ofstream(module) << "not a shared object\n";
    } else {
      fs::create_symlink(PAGIMA_WINDOW_MODULE_FILE, module);
    }
  }
  if (std::string(c.run) != c.program) fs::create_symlink(program, top_ / c.run);
  const fs::path err = top_ / "err.log";
  const int status =
      Shell("cd '" + top_.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY ./'" + c.run + "' letter.txt", err);
  EXPECT_EQ(status, 4) << ReadAll(err);
  const std::string errors = ReadAll(err);
  EXPECT_EQ(errors.rfind("pagima: `letter.txt` is not a batch command", 0), 0u) << errors;
  EXPECT_NE(errors.find(std::string("the dialogue needs a graphical display (") + c.reason), std::string::npos)
      << errors;
}

INSTANTIATE_TEST_SUITE_P(
    All, ProgramLayout,
    ::testing::Values(
        LayoutCase{"installed", "bin/pagima", "lib/pagima/pagima-window.so", false, "bin/pagima",
                   "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        LayoutCase{"beside_the_program", "pagima", "pagima-window.so", false, "pagima",
                   "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        LayoutCase{"started_through_a_link", "opt/bin/pagima", "opt/lib/pagima/pagima-window.so", false, "pagima",
                   "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        LayoutCase{"no_module", "bin/pagima", "", false, "bin/pagima",
                   "the package pagima-window is not installed: there is no /"},
        LayoutCase{"broken_module", "bin/pagima", "lib/pagima/pagima-window.so", true, "bin/pagima",
                   "the window module /"}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return param.param.what; });

// A module cut short anywhere is refused with its name and why, before the
// loader maps it: a mapped segment with no file behind it would end the
// process with SIGBUS at its first touch.
class CutModule : public ScratchTree, public ::testing::WithParamInterface<long> {};

TEST_P(CutModule, IsNamedAndRefusedBeforeLoading) {
  const long whole = static_cast<long>(fs::file_size(PAGIMA_WINDOW_MODULE_FILE));
  const long keep = GetParam() >= 0 ? GetParam() : whole + GetParam();
  ASSERT_LT(keep, whole);
  fs::create_directories(top_ / "bin");
  fs::create_directories(top_ / "lib/pagima");
  fs::copy_file(PAGIMA_EXE, top_ / "bin/pagima");
  const fs::path module = top_ / "lib/pagima/pagima-window.so";
  std::ofstream(module, std::ios::binary) << ReadAll(PAGIMA_WINDOW_MODULE_FILE).substr(0, static_cast<size_t>(keep));
  const fs::path err = top_ / "err.log";
  EXPECT_EQ(Shell("cd '" + top_.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY bin/pagima letter.txt", err), 4)
      << ReadAll(err);
  const std::string errors = ReadAll(err);
  EXPECT_NE(errors.find("(the window module " + module.string() + " is broken: it is cut short: " +
                        std::to_string(keep) + " bytes, "),
            std::string::npos)
      << errors;
}

// Lengths kept of the module; a negative one counts from its end.
INSTANTIATE_TEST_SUITE_P(Lengths, CutModule, ::testing::Values(0L, 63L, 64L, 1000L, 4096L, 50000L, 100000L, -1L),
                         [](const ::testing::TestParamInfo<long>& param) {
                           return param.param >= 0 ? std::to_string(param.param) + "_bytes"
                                                   : std::to_string(-param.param) + "_bytes_short";
                         });

}  // namespace
}  // namespace pagima
