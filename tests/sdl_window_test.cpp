// The window host in a real X server of its own: what the window shows,
// keys and clicks sent through the server, the close button, the
// screenshot key, and the reasons given when no window can be opened.
#include "platform/hosts/sdl_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/conversions.h"
#include "app/program_state.h"
#include "convert/pcx_writer.h"
#include "dialogue_rig.h"
#include "doubles/fake_ticks.h"
#include "platform/devices/mouse_driver.h"
#include "platform/devices/video.h"
#include "platform/dos/dos_drive.h"
#include "platform/signals.h"
#include "screen/anvo_text.h"
#include "screen/font_screen.h"
#include "thread_signal_masks.h"
#include "x_server.h"

namespace pagima {
namespace {

using testing::Millis;
using testing::WaitFor;
using testing::XServer;

class WindowHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::HaveProgram("Xvfb")) << "the window tests need Xvfb (apt-get install xvfb)";
    ASSERT_TRUE(testing::HaveProgram("xdotool")) << "the window tests need xdotool (apt-get install xdotool)";
    ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server_.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    threads_before_ = testing::ThreadsLettingThrough(CleanedUpSignals());
    std::string why;
    auto ticks = std::make_unique<FakeTicks>();
    ticks_ = ticks.get();
    host_ = SdlHost::Open(&drive_, std::move(ticks), why);
    ASSERT_NE(host_, nullptr) << why;
    const std::optional<Window> window = server_.AwaitWindow(kWindowTitle);
    ASSERT_TRUE(window.has_value()) << "no window titled " << kWindowTitle;
    window_ = *window;
  }

  // Serves the window until `ready` holds, the host's time moving on by a
  // display refresh before each turn, so that every turn may present a
  // frame; false after 10 seconds.
  bool ServeUntil(const std::function<bool()>& ready) {
    return WaitFor(
        [&] {
          ticks_->Advance(host_->frame_ms());
          host_->Service();
          return ready();
        },
        Millis(10000));
  }

  // Runs xdotool against the test's server.
  int Xdotool(const std::string& arguments) {
    return std::system(("DISPLAY=" + server_.display() + " timeout 20 xdotool " + arguments).c_str());
  }

  // Whether the whole window shows `frame` at its whole scale, centred,
  // and black everywhere around it.
  bool ShowsFrame(const Frame& frame, std::string& difference) {
    int width = 0;
    int height = 0;
    const std::vector<XServer::Pixel> shown = server_.Grab(window_, width, height);
    if (shown.size() != static_cast<std::size_t>(width * height) || width == 0) {
      difference = "no pixels";
      return false;
    }
    const Viewport viewport = FitPicture(width, height, frame.width, frame.height);
    const int right = viewport.x + frame.width * viewport.scale;
    const int bottom = viewport.y + frame.height * viewport.scale;
    for (int wy = 0; wy < height; ++wy) {
      for (int wx = 0; wx < width; ++wx) {
        const bool inside = wx >= viewport.x && wx < right && wy >= viewport.y && wy < bottom;
        const Rgb want =
            inside ? frame.at((wx - viewport.x) / viewport.scale, (wy - viewport.y) / viewport.scale) : Rgb{};
        const XServer::Pixel got = shown[static_cast<std::size_t>(wy * width + wx)];
        if (!(got == XServer::Pixel{want.red, want.green, want.blue})) {
          difference = (inside ? "picture pixel at window " : "border pixel, not black, at window ") +
                       std::to_string(wx) + "," + std::to_string(wy);
          return false;
        }
      }
    }
    return true;
  }

  // Serves the window until it shows what the adapter and the mouse hold.
  bool ServeUntilShown(std::string& difference) {
    Frame expected;
    RenderFrame(host_->vga(), &host_->mouse(), BlinkPhase{}, expected);
    return ServeUntil([&] { return ShowsFrame(expected, difference); });
  }

  // The window's size as the server has it.
  std::pair<int, int> ServerWindowSize() {
    int width = 0;
    int height = 0;
    server_.Grab(window_, width, height);
    return {width, height};
  }

  // Clicks the left button at a pixel of the 640 x 480 screen, placed as
  // the window of the server's size shows that screen.
  bool ClickOnScreen(int x, int y) {
    const auto [width, height] = ServerWindowSize();
    const Viewport viewport = FitPicture(width, height, 640, 480);
    const int wx = viewport.x + x * viewport.scale;
    const int wy = viewport.y + y * viewport.scale;
    return Xdotool("mousemove --window " + std::to_string(window_) + " " + std::to_string(wx) + " " +
                   std::to_string(wy) + " click 1") == 0;
  }

  // Brings what the server has sent into SDL's queue without the host
  // taking any of it, until a release of a button is there; the host then
  // takes all of it, and whatever came before the click, in one batch.
  bool QueueUpToTheRelease() {
    return WaitFor(
        [&] {
          SDL_PumpEvents();
          return SDL_HasEvent(SDL_MOUSEBUTTONUP) == SDL_TRUE;
        },
        Millis(10000));
  }

  // What the program sees of a click: the buttons each time they change,
  // and where the driver put the pointer when the left one went down.
  struct SeenClick {
    std::vector<std::uint16_t> states;
    int down_x = -1;
    int down_y = -1;
  };
  SeenClick ServeTheClick() {
    SeenClick seen;
    ServeUntil([&] {
      std::uint16_t buttons = 0;
      std::int16_t x = 0;
      std::int16_t y = 0;
      host_->mouse().GetState(buttons, x, y);
      if (seen.states.empty() || seen.states.back() != buttons) {
        seen.states.push_back(buttons);
        if (buttons == mouse_button::kLeft) {
          seen.down_x = x;
          seen.down_y = y;
        }
      }
      return seen.states.size() >= 2;
    });
    return seen;
  }

  XServer server_;
  // The threads that let a cleaned-up signal through before the window opened.
  std::set<pid_t> threads_before_;
  VirtualDrive drive_{"/"};
  std::unique_ptr<SdlHost> host_;
  FakeTicks* ticks_ = nullptr;  // the host's time, which the test moves on
  Window window_ = 0;
};

TEST_F(WindowHost, ShowsWhatTheHeadlessHostRendersSharpAtEverySize) {
  VirtualVga& vga = host_->vga();
  vga.SetCursorShape(0x20, 7);  // no blinking cursor, so any moment will do
  vga.WriteCell(0, 0, 0, TextCell{'P', 0x1E});
  vga.WriteCell(0, 12, 40, TextCell{0xE4, 0x4F});
  vga.WriteCell(0, 24, 79, TextCell{'#', 0x70});
  Frame expected;
  RenderFrame(vga, &host_->mouse(), BlinkPhase{}, expected);
  std::string difference;
  EXPECT_TRUE(ServeUntil([&] { return ShowsFrame(expected, difference); })) << "text screen: " << difference;

  // The graphics screen with the driver's pointer over it.
  vga.SetMode(video_mode::kGraphics640x480);
  vga.FillRect(100, 50, 300, 200, colour::kLightCyan);
  vga.DrawRect(0, 0, 639, 479, colour::kYellow);
  host_->mouse().SetPosition(150, 60);
  host_->mouse().ShowPointer();
  RenderFrame(vga, &host_->mouse(), BlinkPhase{}, expected);
  EXPECT_TRUE(ServeUntil([&] { return ShowsFrame(expected, difference); })) << "graphics screen: " << difference;

  // A window of no whole multiple: the largest scale that fits, centred.
  SDL_SetWindowSize(host_->window(), 1100, 1000);
  EXPECT_TRUE(ServeUntil([&] {
    int width = 0;
    int height = 0;
    server_.Grab(window_, width, height);
    return width == 1100 && ShowsFrame(expected, difference);
  })) << "resized: " << difference;
}

// A change is shown at the first turn a display refresh after the last
// frame, and not before.
TEST_F(WindowHost, PresentsAtMostOneFramePerRefresh) {
  VirtualVga& vga = host_->vga();
  vga.SetMode(video_mode::kGraphics640x480);
  const std::uint64_t first = host_->presented();
  ASSERT_TRUE(ServeUntil([&] { return host_->presented() > first; }));
  ASSERT_EQ(host_->last_present_ms(), ticks_->Milliseconds()) << "the frame came at the last turn";

  const std::uint64_t before = host_->presented();
  vga.FillRect(10, 10, 60, 40, colour::kYellow);
  host_->Service();
  ticks_->Advance(host_->frame_ms() - 1);
  host_->Service();
  EXPECT_EQ(host_->presented(), before) << "a frame within the refresh of the last";
  ticks_->Advance(1);
  host_->Service();
  EXPECT_EQ(host_->presented(), before + 1) << "the change waited past its refresh";
  std::string difference;
  EXPECT_TRUE(ServeUntilShown(difference)) << difference;
}

TEST_F(WindowHost, KeysTypedInTheServerArriveAsPcKeystrokes) {
  ASSERT_EQ(Xdotool("windowfocus --sync " + std::to_string(window_)), 0);
  ASSERT_EQ(Xdotool("type --delay 30 'a1*'"), 0);
  ASSERT_EQ(Xdotool("key --delay 30 Return ctrl+Return BackSpace Escape Home ctrl+Home ctrl+Prior Delete Insert F12"),
            0);
  const std::vector<int> expected{'a', '1', '*', 13, 10, 8, 27, 0, 71, 0, 119, 0, 132, 0, 83, 0, 82};
  std::vector<int> got;
  ServeUntil([&] {
    while (const auto byte = host_->keyboard().ReadConsoleNoWait()) got.push_back(*byte);
    return got.size() >= expected.size() &&
           (host_->keyboard().ShiftState() & shift_flag::kScrollLock) != 0;
  });
  EXPECT_EQ(got, expected);
  const std::uint8_t shift = host_->keyboard().ShiftState();
  EXPECT_NE(shift & shift_flag::kInsert, 0);
  EXPECT_NE(shift & shift_flag::kScrollLock, 0);
  EXPECT_EQ(shift & shift_flag::kCtrl, 0) << "Ctrl was let go";
}

TEST_F(WindowHost, AQuickClickIsSeenDownThenUpWhereItHappened) {
  // The first frame, the text screen's, is drawn when the window opens;
  // the click is made on a frame of the graphics screen.
  const std::uint64_t before = host_->presented();
  host_->vga().SetMode(video_mode::kGraphics640x480);
  host_->mouse().Reset();
  ASSERT_TRUE(ServeUntil([&] { return host_->presented() > before; }));
  ASSERT_TRUE(ClickOnScreen(200, 120));
  const SeenClick seen = ServeTheClick();
  // Both halves of the click, however soon the release followed.
  EXPECT_EQ(seen.states, (std::vector<std::uint16_t>{mouse_button::kLeft, 0}));
  EXPECT_EQ(seen.down_x, 200);
  EXPECT_EQ(seen.down_y, 120);
}

// A change of the layout and a click taken by the host in one batch, before
// any frame of the new layout is drawn.
struct LayoutChangeCase {
  const char* what;
  std::uint8_t mode_before;
  std::uint8_t mode_after;
  int width;  // the window's new size; 0: it keeps its size
  int height;
  friend void PrintTo(const LayoutChangeCase& c, std::ostream* out) { *out << c.what; }
};

class ClickAfterALayoutChange : public WindowHost, public ::testing::WithParamInterface<LayoutChangeCase> {};

TEST_P(ClickAfterALayoutChange, IsPlacedInTheNewLayout) {
  const LayoutChangeCase& c = GetParam();
  VirtualVga& vga = host_->vga();
  vga.SetMode(c.mode_before);
  vga.SetCursorShape(0x20, 7);  // no blinking cursor, so any moment will do
  std::string difference;
  ASSERT_TRUE(ServeUntilShown(difference)) << "the screen before the change: " << difference;

  if (c.mode_after != c.mode_before) vga.SetMode(c.mode_after);
  host_->mouse().Reset();
  if (c.width > 0) {
    SDL_SetWindowSize(host_->window(), c.width, c.height);
    ASSERT_TRUE(WaitFor(
        [&] {
          SDL_PumpEvents();
          return ServerWindowSize() == std::pair{c.width, c.height};
        },
        Millis(10000)))
        << "the server did not resize the window";
  }
  ASSERT_TRUE(ClickOnScreen(200, 120));
  ASSERT_TRUE(QueueUpToTheRelease());
  const SeenClick seen = ServeTheClick();
  EXPECT_EQ(seen.states, (std::vector<std::uint16_t>{mouse_button::kLeft, 0}));
  EXPECT_EQ(seen.down_x, 200);
  EXPECT_EQ(seen.down_y, 120);
}

INSTANTIATE_TEST_SUITE_P(
    All, ClickAfterALayoutChange,
    ::testing::Values(
        LayoutChangeCase{"text_to_graphics", video_mode::kText80x25, video_mode::kGraphics640x480, 0, 0},
        LayoutChangeCase{"resize", video_mode::kGraphics640x480, video_mode::kGraphics640x480, 700, 560},
        LayoutChangeCase{"resize_and_text_to_graphics", video_mode::kText80x25, video_mode::kGraphics640x480,
                         700, 560}),
    [](const ::testing::TestParamInfo<LayoutChangeCase>& param) { return param.param.what; });

// A screen of another frame size, drawn over the full window of the
// 640 x 480 graphics screen: no pixel of the old picture may stay.
struct ModeSwitchCase {
  const char* what;
  std::uint8_t mode;
  friend void PrintTo(const ModeSwitchCase& c, std::ostream* out) { *out << c.what; }
};

class AfterAModeSwitch : public WindowHost, public ::testing::WithParamInterface<ModeSwitchCase> {};

TEST_P(AfterAModeSwitch, TheWholeWindowShowsTheNewScreenOnBlack) {
  VirtualVga& vga = host_->vga();
  vga.SetMode(video_mode::kGraphics640x480);
  vga.FillRect(0, 0, 639, 479, colour::kWhite);
  std::string difference;
  ASSERT_TRUE(ServeUntilShown(difference)) << "the graphics screen: " << difference;

  vga.SetMode(GetParam().mode);
  if (vga.text_mode()) {
    vga.SetCursorShape(0x20, 7);
    vga.WriteCell(0, 12, 40, TextCell{'F', 0x4F});
  } else {
    vga.FillRect(10, 10, 60, 40, colour::kYellow);
  }
  EXPECT_TRUE(ServeUntilShown(difference)) << difference;
}

INSTANTIATE_TEST_SUITE_P(All, AfterAModeSwitch,
                         ::testing::Values(ModeSwitchCase{"to_text", video_mode::kText80x25},
                                           ModeSwitchCase{"to_low_resolution_graphics",
                                                          video_mode::kGraphics320x200}),
                         [](const ::testing::TestParamInfo<ModeSwitchCase>& param) { return param.param.what; });

// The display's and the sound's threads (the dummy sound driver plays on
// one of its own) never take a signal the program cleans up after: the
// handler would run while the program's thread is in the middle of putting
// a file in place.
TEST_F(WindowHost, ItsThreadsHoldBackTheCleanedUpSignals) {
  ASSERT_TRUE(host_->sound().has_device());
  // The sound's thread has started once it has named itself.
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const pid_t id : testing::OtherThreads()) {
          if (testing::ThreadName(id).starts_with("SDLAudio")) return true;
        }
        return false;
      },
      Millis(10000)))
      << "no sound thread";
  EXPECT_TRUE(
      testing::NewThreads(threads_before_, testing::ThreadsLettingThrough(CleanedUpSignals())).empty());
}

TEST_F(WindowHost, TheCloseButtonEndsTheNextLookForAKey) {
  host_->keyboard().PressKey('x');
  server_.RequestClose(window_);
  ASSERT_TRUE(ServeUntil([&] { return host_->closed(); }));
  EXPECT_THROW(host_->keyboard().ReadConsoleNoWait(), WindowClosed);
  EXPECT_TRUE(WaitFor([&] { return !server_.FindWindow(kWindowTitle).has_value(); }, Millis(5000)))
      << "the window is still shown";
}

TEST_F(WindowHost, ThePrintKeySavesAScreenshotAndSaysWhere) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "pgshotXXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  std::filesystem::current_path(pattern);
  // The picture gets the mode of any new file under the user's umask.
  const mode_t user_mask = umask(027);
  host_->vga().WriteCell(0, 0, 0, TextCell{'S', 0x1F});
  ASSERT_EQ(Xdotool("windowfocus --sync " + std::to_string(window_) + " key Print"), 0);
  std::vector<std::filesystem::path> saved;
  ServeUntil([&] {
    saved.clear();
    for (const auto& entry : std::filesystem::directory_iterator(pattern)) saved.push_back(entry.path());
    return !saved.empty() && server_.Title(window_).find("screenshot saved") != std::string::npos;
  });
  std::filesystem::current_path(previous);
  umask(user_mask);
  ASSERT_EQ(saved.size(), 1u) << "one picture and no temporary file left";
  struct stat status {};
  ASSERT_EQ(stat(saved[0].c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  const std::string name = saved[0].filename().string();
  EXPECT_TRUE(name.starts_with("pagima-") && name.ends_with(".png")) << name;
  EXPECT_NE(server_.Title(window_).find(saved[0].string()), std::string::npos) << server_.Title(window_);
  std::ifstream in(saved[0], std::ios::binary);
  char signature[8] = {};
  in.read(signature, sizeof signature);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  std::filesystem::remove_all(pattern);
}

TEST_F(WindowHost, ADroppedFileTypesItsDosPath) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pgdropXXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string file = pattern + "/Long letter name.txt";
  std::ofstream(file) << "text\r\n";
  const std::string typed = DroppedPathText(&drive_, file);
  ASSERT_TRUE(typed.starts_with("C:\\")) << typed;
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  drop.drop.file = SDL_strdup(file.c_str());
  drop.drop.windowID = SDL_GetWindowID(host_->window());
  ASSERT_EQ(SDL_PushEvent(&drop), 1);
  std::string got;
  ServeUntil([&] {
    while (const auto byte = host_->keyboard().ReadConsoleNoWait()) got.push_back(static_cast<char>(*byte));
    return got.size() >= typed.size();
  });
  EXPECT_EQ(got, typed);
  std::filesystem::remove_all(pattern);
}

// The window's first size on screens of a few sizes: the largest whole
// scale of 640 x 480 that leaves room for a title bar.
struct FirstSizeCase {
  const char* what;
  const char* screen;
  int width;
  int height;
  friend void PrintTo(const FirstSizeCase& c, std::ostream* out) { *out << c.what; }
};

class WindowFirstSize : public ::testing::TestWithParam<FirstSizeCase> {};

TEST_P(WindowFirstSize, IsTheLargestWholeScaleThatFits) {
  const FirstSizeCase& c = GetParam();
  ASSERT_TRUE(testing::HaveProgram("Xvfb")) << "the window tests need Xvfb (apt-get install xvfb)";
  XServer server(c.screen);
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  VirtualDrive drive("/");
  std::string why;
  const std::unique_ptr<SdlHost> host = SdlHost::Open(&drive, std::make_unique<FakeTicks>(), why);
  ASSERT_NE(host, nullptr) << why;
  const std::optional<Window> window = server.AwaitWindow(kWindowTitle);
  ASSERT_TRUE(window.has_value()) << "no window titled " << kWindowTitle;
  int width = 0;
  int height = 0;
  server.Grab(*window, width, height);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFirstSize,
    ::testing::Values(FirstSizeCase{"screen_1024x768", "1024x768x24", 640, 480},
                      FirstSizeCase{"screen_1280x1024", "1280x1024x24", 1280, 960},
                      FirstSizeCase{"screen_1920x1080", "1920x1080x24", 1280, 960},
                      FirstSizeCase{"screen_2560x1600", "2560x1600x24", 1920, 1440}),
    [](const ::testing::TestParamInfo<FirstSizeCase>& param) { return param.param.what; });

struct NoDisplayCase {
  const char* what;
  const char* display;  // nullptr: unset
  const char* reason;   // a part of the reason given
};

class NoWindow : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoWindow, OpeningGivesTheReason) {
  const NoDisplayCase& c = GetParam();
  if (c.display == nullptr) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", c.display, 1);
  }
  unsetenv("WAYLAND_DISPLAY");
  Platform platform;
  std::unique_ptr<SdlHost> host;
  std::string why;
  EXPECT_FALSE(OpenWindowDisplay(platform, host, why));
  EXPECT_EQ(host, nullptr);
  EXPECT_EQ(platform.video, nullptr);
  EXPECT_EQ(platform.keyboard, nullptr);
  EXPECT_NE(why.find(c.reason), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(All, NoWindow,
                         ::testing::Values(NoDisplayCase{"no_display_variable", nullptr, "DISPLAY"},
                                           NoDisplayCase{"empty_display_variable", "", "DISPLAY"},
                                           NoDisplayCase{"display_with_no_server", ":4095", "cannot start"}),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& param) { return param.param.what; });

}  // namespace
}  // namespace pagima

namespace pagima {
namespace {

// Row 9 of the 640 x 480 screen, where a conversion shows its percentage:
// the five cells of " 100%".
constexpr int kPercentCells = 5;
constexpr int kPercentTop = 8 * 14;

// The percentage a frame of the window shows on row 9, or -1.
class PercentReader {
 public:
  explicit PercentReader(const ScreenFontState& font) {
    VirtualVga vga;
    Platform platform;
    platform.video = &vga;
    vga.SetMode(video_mode::kGraphics640x480);
    for (int percent = 0; percent <= 100; ++percent) {
      std::int16_t status = 0;
      WriteText(platform, font, std::string(kPercentCells, ' '), 9, 1, 15, 0, text_mode::kCellGrid, status);
      WriteText(platform, font, ProgressText(percent), 9, 1, 15, 0, text_mode::kCellGrid, status);
      Frame frame;
      RenderFrame(vga, nullptr, BlinkPhase{}, frame);
      strips_.push_back(Strip([&](int x, int y) { return frame.at(x, y); }));
    }
  }

  int Read(const std::vector<testing::XServer::Pixel>& window, int width, int height) const {
    if (window.size() != static_cast<std::size_t>(width * height) || width == 0) return -1;
    const Viewport viewport = FitPicture(width, height, kScreenWidth, kScreenHeight);
    const std::vector<Rgb> shown = Strip([&](int x, int y) {
      const testing::XServer::Pixel& p = window[static_cast<std::size_t>(
          (viewport.y + y * viewport.scale) * width + viewport.x + x * viewport.scale)];
      return Rgb{static_cast<std::uint8_t>(p.red), static_cast<std::uint8_t>(p.green),
                 static_cast<std::uint8_t>(p.blue)};
    });
    for (int percent = 0; percent <= 100; ++percent) {
      if (strips_[static_cast<std::size_t>(percent)] == shown) return percent;
    }
    return -1;
  }

 private:
  static constexpr int kScreenWidth = 640;
  static constexpr int kScreenHeight = 480;
  template <typename PixelAt>
  static std::vector<Rgb> Strip(PixelAt pixel_at) {
    std::vector<Rgb> strip;
    for (int y = kPercentTop; y < kPercentTop + 14; ++y) {
      for (int x = 0; x < kPercentCells * 8; ++x) strip.push_back(pixel_at(x, y));
    }
    return strip;
  }
  std::vector<std::vector<Rgb>> strips_;
};

// Hands every call on to the window's clock and, after each step of work
// the window showed as a new frame, lets the test look at that frame.
class WatchingClock final : public Clock {
 public:
  WatchingClock(Clock& inner, std::function<void()> after_work) : inner_(inner), after_work_(std::move(after_work)) {}
  double TimeOfDay() override { return inner_.TimeOfDay(); }
  void Yield() override { inner_.Yield(); }
  void YieldFor(std::int64_t hundredths) override { inner_.YieldFor(hundredths); }
  void ShowWork() override {
    inner_.ShowWork();
    after_work_();
  }

 private:
  Clock& inner_;
  std::function<void()> after_work_;
};

// A conversion in the window with a disk whose every read takes a display
// refresh of the host's time. The window is given its turns while the text
// is drawn, so the frames it presents during the conversion show the
// percentage on row 9 growing; with nothing but the keyboard and the
// clock's waits to give them, the window would show the screen as it was
// before the conversion.
TEST_F(WindowHost, AConversionShowsItsPercentageGrowing) {
  TempTree tree;
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::string(4000, 'x') + "\r\n";
  tree.MakeFile("work/long.txt", text);
  VirtualDrive drive(tree.Root(), tree.Path("work"));
  testing::WatchedFiles files(drive);
  FakeConsole console;
  Platform platform;
  host_->Install(platform);
  platform.files = &files;
  platform.console = &console;

  auto state = std::make_unique<ProgramState>();
  platform.video->SetMode(video_mode::kGraphics640x480);
  std::int16_t status = 0;
  LoadScreenFont(platform, state->Font, "", 0, font_mode::kLoad16, status);
  ASSERT_EQ(status, -1);
  LoadSharedGlyphs(state->GlyphTable);
  state->CodePage = 1;
  LoadGlyphsOfCodePage(*state);
  FillPcxHeaderConstants(state->PcxHeader);
  state->SourceName = "C:\\WORK\\LONG.TXT";
  state->OutputName = "C:\\WORK\\LONG.PCX";
  MeasureText(platform, *state);
  ASSERT_EQ(state->LineCount, 200);
  FillPerFileHeaderFields(*state);

  const PercentReader reader(state->Font);
  std::vector<int> seen;  // the percentage of each frame presented, -1 for none
  std::uint64_t presented = host_->presented();
  WatchingClock clock(*platform.clock, [&] {
    if (host_->presented() == presented) return;
    presented = host_->presented();
    int width = 0;
    int height = 0;
    const std::vector<testing::XServer::Pixel> window = server_.Grab(window_, width, height);
    seen.push_back(reader.Read(window, width, height));
  });
  platform.clock = &clock;
  // Each read takes a refresh, on whichever thread reads: the helpers
  // that draw the pieces read their text too.
  files.on_read = [&] { ticks_->Advance(host_->frame_ms()); };
  EXPECT_TRUE(ConvertToPcx(platform, *state));
  files.on_read = nullptr;

  std::vector<int> percentages;
  for (const int percent : seen) {
    if (percent >= 0 && (percentages.empty() || percent != percentages.back())) percentages.push_back(percent);
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), -1), 0) << ::testing::PrintToString(seen);
  EXPECT_GE(percentages.size(), 3u) << ::testing::PrintToString(seen);
  EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end())) << ::testing::PrintToString(seen);
  std::string difference;
  EXPECT_TRUE(ServeUntilShown(difference)) << difference;
}

}  // namespace
}  // namespace pagima
