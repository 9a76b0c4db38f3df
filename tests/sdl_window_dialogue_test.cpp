// The program itself in a private X server: the dialogue driven by keys
// and a click sent through the server, each screen compared with what the
// headless host renders for the same steps; the close button; and the line
// given when there is no display at all.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "dialogue_rig.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_console.h"
#include "doubles/fake_keyboard.h"
#include "doubles/fake_sound.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/memory.h"
#include "platform/hosts/headless_display.h"
#include "platform/hosts/sdl_host.h"
#include "platform/hosts/sdl_input.h"
#include "x_server.h"

namespace pagima {
namespace {

using testing::Millis;
using testing::WaitFor;
using testing::XServer;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// Where the menu lists letter.txt (row 4, column 70 of the 8 x 14 grid),
// as a pixel of the screen: the middle of the cell.
constexpr int kLetterX = 69 * 8 + 4;
constexpr int kLetterY = 3 * 14 + 7;
// The query line is row 3 of the grid; its block cursor blinks on its own
// time, so a frame may differ from another in that one cell.
constexpr int kQueryTop = 2 * 14;
constexpr int kQueryBottom = 3 * 14;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A tree the program works in: work/letter.txt and work/old/.
class WindowDialogue : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short name, which the drive shows as itself.
    std::string pattern = (std::filesystem::temp_directory_path() / "pgXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    top_ = pattern;
    work_ = top_ + "/work";
    std::filesystem::create_directories(work_ + "/old");
    std::ofstream(work_ + "/letter.txt", std::ios::binary) << "Dear friend,\r\n\xF0\xD2\xC9\xD7\xC5\xD4!\r\n";
  }
  void TearDown() override {
    testing::EndChild(program_);
    std::error_code ignored;
    std::filesystem::remove_all(top_, ignored);
  }

  // Starts build/pagima with no arguments in the work directory, on
  // `display` (unset when empty).
  void Start(const std::string& display) {
    program_ = fork();
    if (program_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (chdir(work_.c_str()) != 0) _exit(126);
      if (display.empty()) {
        unsetenv("DISPLAY");
      } else {
        setenv("DISPLAY", display.c_str(), 1);
      }
      unsetenv("WAYLAND_DISPLAY");
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      const int none = open("/dev/null", O_RDONLY);
      const int out = open((top_ + "/out.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((top_ + "/err.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(none, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      execl(PAGIMA_EXE, PAGIMA_EXE, static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(program_, 0);
  }

  // The program's exit status once it has ended by itself, or -1.
  int Finish(Millis limit = Millis(20000)) {
    const std::optional<int> status = testing::AwaitChild(program_, limit);
    program_ = -1;
    if (!status) return -1;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  std::string top_;
  std::string work_;
  pid_t program_ = -1;
};

// The steps of the walk, the same for the headless rig and the window.
enum class Step { kPrompt, kListing, kOld, kBackUp, kCodePage, kViewerOffer, kPromptAgain };

// The frames the headless host shows at each step, from the program run
// on it with the same keys and the same click.
std::vector<Frame> HeadlessFrames(const std::string& work) {
  HeadlessDisplay display(true);
  testing::ClickingMouse mouse(display.mouse());
  VirtualDrive drive("/", work);
  HostMemory memory;
  FakeConsole console;
  FakeKeyboard keyboard;
  FakeClock clock;
  FakeSound sound;
  Platform platform;
  platform.files = &drive;
  platform.memory = &memory;
  platform.console = &console;
  platform.video = &display.vga();
  platform.mouse = &mouse;
  platform.keyboard = &keyboard;
  platform.clock = &clock;
  platform.sound = &sound;
  PcxImagingKit imaging(platform);
  platform.imaging = &imaging;

  std::vector<Frame> frames;
  const auto capture = [&] { frames.push_back(display.Render()); };
  keyboard.Do(capture);                                          // the prompt
  keyboard.Type("\x1b").Type("*.txt").Type("\r").Do(capture);    // ., .., OLD, letter.txt
  keyboard.Type("C").Do(capture);                                // into OLD
  keyboard.Type("B").Do(capture);                                // .. back up
  keyboard.Do([&] { mouse.Click(4, 70); }).Quiet(5).Do(capture);  // letter.txt: the code-page menu
  keyboard.Type("B").Do(capture);                                // KOI-8: converted, the viewer offers it
  keyboard.Type("\x1b").Type("\r").Do(capture);                  // back at the prompt
  keyboard.Type("\x1b").Type("\r");                              // leave
  EXPECT_EQ(RunProgram(platform, ""), kExitConverted);
  EXPECT_TRUE(keyboard.ScriptDone());
  return frames;
}

// Whether the window shows `frame` (but for the cursor's cell on the
// query line); `why` says where it does not.
bool WindowShows(XServer& server, Window window, const Frame& frame, std::string& why) {
  int width = 0;
  int height = 0;
  const std::vector<XServer::Pixel> shown = server.Grab(window, width, height);
  if (shown.empty()) {
    why = "no pixels";
    return false;
  }
  const Viewport viewport = FitPicture(width, height, frame.width, frame.height);
  std::optional<int> cursor_cell;  // x / 8 of the one cell allowed to differ
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const int wx = viewport.x + x * viewport.scale;
      const int wy = viewport.y + y * viewport.scale;
      const Rgb want = frame.at(x, y);
      if (shown[static_cast<std::size_t>(wy * width + wx)] == XServer::Pixel{want.red, want.green, want.blue}) continue;
      const bool on_query_line = y >= kQueryTop && y < kQueryBottom;
      if (on_query_line && (!cursor_cell || *cursor_cell == x / 8)) {
        cursor_cell = x / 8;
        continue;
      }
      why = "pixel " + std::to_string(x) + "," + std::to_string(y);
      return false;
    }
  }
  return true;
}

TEST_F(WindowDialogue, OneFileFromTheQueryLineToItsPictureWithKeysAndAClick) {
  ASSERT_TRUE(testing::HaveProgram("Xvfb")) << "the window tests need Xvfb (apt-get install xvfb)";
  ASSERT_TRUE(testing::HaveProgram("xdotool")) << "the window tests need xdotool (apt-get install xdotool)";
  const std::vector<Frame> expected = HeadlessFrames(work_);
  ASSERT_EQ(expected.size(), 7u);
  // The rig wrote the picture; the window's run is to write it again.
  ASSERT_TRUE(std::filesystem::remove(work_ + "/letter.pcx"));

  XServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const auto xdotool = [&](const std::string& arguments) {
    return std::system(("DISPLAY=" + server.display() + " timeout 20 xdotool " + arguments).c_str());
  };
  // The pointer where the driver starts it: the middle of the screen,
  // which is the middle of the centred window.
  ASSERT_EQ(xdotool("mousemove 800 600"), 0);
  Start(server.display());
  std::optional<Window> window = server.AwaitWindow(kWindowTitle);
  ASSERT_TRUE(window.has_value()) << "no window titled " << kWindowTitle << "; " << ReadAll(top_ + "/err.log");

  std::string why = "no window";
  const auto reach = [&](Step step) {
    const Frame& frame = expected[static_cast<std::size_t>(step)];
    return WaitFor(
        [&] {
          // Looked up again each time: a renderer may replace the window
          // it was first given while the program starts.
          window = server.FindWindow(kWindowTitle);
          return window && WindowShows(server, *window, frame, why);
        },
        Millis(20000));
  };
  ASSERT_TRUE(reach(Step::kPrompt)) << "prompt: " << why;
  const std::string id = std::to_string(*window);
  ASSERT_EQ(xdotool("windowfocus --sync " + id), 0);
  ASSERT_EQ(xdotool("key Escape type --delay 40 '*.txt'"), 0);
  ASSERT_EQ(xdotool("key Return"), 0);
  ASSERT_TRUE(reach(Step::kListing)) << "listing: " << why;
  ASSERT_EQ(xdotool("type C"), 0);
  ASSERT_TRUE(reach(Step::kOld)) << "OLD: " << why;
  ASSERT_EQ(xdotool("type B"), 0);
  ASSERT_TRUE(reach(Step::kBackUp)) << "back up: " << why;

  int width = 0;
  int height = 0;
  server.Grab(*window, width, height);
  const Viewport viewport = FitPicture(width, height, kScreenWidth, kScreenHeight);
  const int click_x = viewport.x + kLetterX * viewport.scale;
  const int click_y = viewport.y + kLetterY * viewport.scale;
  ASSERT_EQ(xdotool("mousemove --window " + id + " " + std::to_string(click_x) + " " + std::to_string(click_y) +
                    " click 1"),
            0);
  ASSERT_TRUE(reach(Step::kCodePage)) << "code-page menu: " << why;
  ASSERT_EQ(xdotool("type B"), 0);
  ASSERT_TRUE(reach(Step::kViewerOffer)) << "viewer offer: " << why;
  ASSERT_EQ(xdotool("key Escape Return"), 0);
  ASSERT_TRUE(reach(Step::kPromptAgain)) << "prompt again: " << why;
  ASSERT_EQ(xdotool("key Escape Return"), 0);

  EXPECT_EQ(Finish(), kExitConverted) << ReadAll(top_ + "/err.log");
  EXPECT_TRUE(std::filesystem::exists(work_ + "/letter.pcx"));
  EXPECT_EQ(ReadAll(top_ + "/err.log"), "");
}

TEST_F(WindowDialogue, TheCloseButtonEndsTheDialogueWithStatusZero) {
  ASSERT_TRUE(testing::HaveProgram("Xvfb")) << "the window tests need Xvfb (apt-get install xvfb)";
  XServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  Start(server.display());
  ASSERT_TRUE(server.AwaitWindow(kWindowTitle).has_value()) << ReadAll(top_ + "/err.log");
  // The first look for a key after the close ends the run; a close while
  // the title stands takes effect at the prompt. The request goes to the
  // window of the moment, again until the program has gone: a renderer may
  // replace the first window while the program starts.
  std::optional<int> status;
  WaitFor(
      [&] {
        if (const std::optional<Window> window = server.FindWindow(kWindowTitle)) server.RequestClose(*window);
        status = testing::AwaitChild(program_, Millis(500));
        return status.has_value();
      },
      Millis(20000));
  ASSERT_TRUE(status.has_value()) << "still running after the close";
  program_ = -1;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == kExitConverted) << ReadAll(top_ + "/err.log");
  EXPECT_EQ(ReadAll(top_ + "/err.log"), "");
  EXPECT_FALSE(std::filesystem::exists(work_ + "/letter.pcx"));
}

TEST_F(WindowDialogue, WithoutADisplayOneLineShowsTheBatchCommand) {
  Start("");
  EXPECT_EQ(Finish(), kExitNoDisplay);
  const std::string errors = ReadAll(top_ + "/err.log");
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find("needs a graphical display"), std::string::npos) << errors;
  EXPECT_NE(errors.find("DISPLAY"), std::string::npos) << errors;
  EXPECT_NE(errors.find("pagima /D"), std::string::npos) << errors;
}

}  // namespace
}  // namespace pagima
