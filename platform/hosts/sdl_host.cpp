#include "platform/hosts/sdl_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/signals.h"

#if defined(__SANITIZE_ADDRESS__)
#define PAGIMA_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAGIMA_LEAK_CHECKER 1
#endif
#endif
#ifdef PAGIMA_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace pagima {
namespace {

// SDL and the libraries under it (Xlib, libdbus) keep caches and
// connections for the whole life of the process and never free them. In
// sanitised builds the leak checker is not to count what they allocate
// while the host works inside them.
class LibraryCalls {
 public:
#ifdef PAGIMA_LEAK_CHECKER
  LibraryCalls() { __lsan_disable(); }
  ~LibraryCalls() { __lsan_enable(); }
#else
  // Written out, so that a scope holding one is not taken for unused.
  LibraryCalls() {}
  ~LibraryCalls() {}
#endif
  LibraryCalls(const LibraryCalls&) = delete;
  LibraryCalls& operator=(const LibraryCalls&) = delete;
};

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr std::uint32_t kDefaultFrameMs = 16;  // a 60 Hz display
// The longest sleep a wait that says how long it has left may ask for;
// a longer wait asks again.
constexpr std::int64_t kLongestWaitHundredths = 100;
// Mouse events held back behind a click the program has not yet seen; more
// than this and the program is not looking at the mouse at all.
constexpr std::size_t kMostHeldMouseEvents = 256;
constexpr int kMostScreenshotNumbers = 1000;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask

std::string SdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

bool IsButtonEvent(const SDL_Event& event) {
  return (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) &&
         (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT);
}

std::string WorkingDirectory() {
  std::string path(4096, '\0');
  if (getcwd(path.data(), path.size()) == nullptr) return ".";
  path.resize(std::strlen(path.c_str()));
  return path;
}

// "pagima-20261222-054700.png", then "-2", "-3", ... for later numbers.
std::string ScreenshotName(const std::string& directory, const std::string& stamp, int number) {
  std::string name = directory + "/pagima-" + stamp;
  if (number > 1) name += "-" + std::to_string(number);
  return name + ".png";
}

// A new hidden file in `directory`, created with the mode the umask gives
// a new file, so the picture linked from it later has that mode too.
bool CreateScreenshotTemporary(const std::string& directory, std::string& path, std::string& why) {
  for (int attempt = 1; attempt <= kMostScreenshotNumbers; ++attempt) {
    path = directory + "/.pagima-screenshot-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    if (errno != EEXIST) break;
  }
  why = "cannot write in " + directory + ": " + std::strerror(errno);
  return false;
}

// SDL_MapRGB for the few colours of a frame, each asked once per use.
class PixelMapper {
 public:
  explicit PixelMapper(const SDL_PixelFormat* format) : format_(format) {}

  Uint32 operator()(const Rgb& colour) {
    const std::uint32_t key = 1U << 24 | static_cast<std::uint32_t>(colour.red) << 16 |
                              static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
    // The sixteen colours of the palette fall into sixteen different slots.
    Slot& slot = slots_[(key * 2654435761U) >> 25];
    if (slot.key != key) {
      slot.key = key;
      slot.value = SDL_MapRGB(format_, colour.red, colour.green, colour.blue);
    }
    return slot.value;
  }

 private:
  struct Slot {
    std::uint32_t key = 0;  // 0: empty
    Uint32 value = 0;
  };
  const SDL_PixelFormat* format_;
  std::array<Slot, 128> slots_{};
};

// Puts window pixels x_begin..x_end - 1 of a frame row, scaled by `scale`
// from the picture's left edge at `origin`, into the window row `out`.
// Each pixel is the low `bytes` bytes of its mapped value in the machine's
// order; `Bytes` fixes the size at compile time (0: `bytes` gives it).
template <int Bytes>
void ConvertRow(PixelMapper& map, const Rgb* row, int origin, int scale, int x_begin, int x_end, std::uint8_t* out,
                int bytes = Bytes) {
  constexpr bool kBigEndian = SDL_BYTEORDER == SDL_BIG_ENDIAN;
  int x = (x_begin - origin) / scale;
  int copies = scale - (x_begin - origin) % scale;  // window pixels of frame pixel x still to put
  Rgb colour = row[x];
  Uint32 value = map(colour);
  for (int wx = x_begin; wx < x_end; ++wx) {
    if (copies == 0) {
      copies = scale;
      ++x;
      if (!(row[x] == colour)) {
        colour = row[x];
        value = map(colour);
      }
    }
    --copies;
    if constexpr (Bytes == 4) {
      std::memcpy(out + static_cast<std::ptrdiff_t>(wx) * 4, &value, 4);
    } else {
      std::memcpy(out + static_cast<std::ptrdiff_t>(wx) * bytes,
                  reinterpret_cast<const std::uint8_t*>(&value) + (kBigEndian ? 4 - bytes : 0),
                  static_cast<std::size_t>(bytes));
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- devices

void WindowKeyboard::Pump() {
  host_.Service();
  if (host_.closed()) throw WindowClosed{};
}

void WindowKeyboard::PumpShiftState() { host_.Service(); }

void WindowKeyboard::FlushDevice() { host_.Service(); }

void WindowClock::Yield() { host_.Wait(); }

void WindowClock::ShowWork() { host_.Service(); }

void WindowClock::YieldFor(std::int64_t hundredths) {
  // The reading moves on at every whole hundredth of real time: the sleep
  // ends just after the last one the wait has to see.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t into_hundredth_ms = now.tv_nsec / 1'000'000 % 10;
  const std::int64_t hundredths_left = std::clamp<std::int64_t>(hundredths, 1, kLongestWaitHundredths);
  host_.Wait(static_cast<std::uint32_t>(hundredths_left * 10 - into_hundredth_ms));
}

// ---------------------------------------------------------------- host

std::unique_ptr<SdlHost> SdlHost::Open(DriveFiles* files, std::unique_ptr<Ticks> ticks, std::string& why) {
  const LibraryCalls library;
  // The threads SDL and the libraries under it start for the display and
  // the sound inherit the signals held back here and keep them so: a signal
  // the program cleans up after goes to the program's own thread, never to
  // one of theirs while the program puts a file in place.
  const SignalHold threads_hold_signals;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool has_x11 = x11 != nullptr && *x11 != '\0';
  const bool has_wayland = wayland != nullptr && *wayland != '\0';
  if (!has_x11 && !has_wayland) {
    why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return nullptr;
  }
  // Only the display the session names; SDL is not to fall back on the
  // console's own graphics. SDL_VIDEODRIVER, when a user sets it, wins.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, has_wayland ? (has_x11 ? "wayland,x11" : "wayland") : "x11",
                          SDL_HINT_DEFAULT);
  // The program handles its own signals; SDL is not to turn Ctrl+C into a
  // close of the window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's surface is the display's own shared memory; a 3D
  // renderer behind it would cost more for each small update than the
  // update itself.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = SdlError("cannot start the display");
    return nullptr;
  }
  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, kScreenWidth, kScreenHeight};
  const int scale = DefaultScale(usable.w, usable.h);
  SDL_Window* window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kScreenWidth * scale, kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    why = SdlError("cannot open a window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
  // The picture is scaled by whole factors here and only what changed is
  // put into the window's surface: a cursor's blink costs a few cells, not
  // a frame.
  if (SDL_GetWindowSurface(window) == nullptr) {
    why = SdlError("cannot draw in the window");
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // The driver draws its own pointer; the host's is hidden over the window.
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  std::unique_ptr<SdlHost> host(new SdlHost(window, files, std::move(ticks)));
  host->Service();
  return host;
}

SdlHost::SdlHost(SDL_Window* window, DriveFiles* files, std::unique_ptr<Ticks> ticks)
    : window_(window),
      files_(files),
      ticks_(std::move(ticks)),
      start_ms_(ticks_->Milliseconds()),
      frame_ms_(kDefaultFrameMs),
      mouse_(vga_, true),
      keyboard_(*this),
      clock_(*this),
      sound_(std::make_unique<SdlSound>()) {
  SDL_GetWindowSize(window_, &window_width_, &window_height_);
  viewport_ = FitPicture(window_width_, window_height_, kTextScreenWidth, kTextScreenHeight);
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
    frame_ms_ = std::max<std::uint32_t>(1, 1000 / static_cast<std::uint32_t>(mode.refresh_rate));
  }
}

SdlHost::~SdlHost() {
  const LibraryCalls library;
  sound_.reset();
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlHost::Install(Platform& platform) {
  platform.video = &vga_;
  platform.mouse = &mouse_;
  platform.keyboard = &keyboard_;
  platform.clock = &clock_;
  platform.sound = sound_.get();
}

void SdlHost::Service() {
  TakeEvents();
  // While the program answers a key or a click, the frames of its half-done
  // drawing are not shown: a frame presented then would hold back the
  // answer's own frame by a refresh. It is shown at the program's next wait,
  // or here once a refresh has passed, so that long work still shows.
  // A frame presented just before the key (a blink) is not undone: frames
  // stay at most one per refresh, so the answer waits for the rest of that
  // refresh, which the display would not show sooner anyway.
  if (!answering_ || ticks_->Milliseconds() >= answer_started_ms_ + frame_ms_) PresentIfDue();
}

void SdlHost::Wait(std::uint32_t longest_ms) {
  // The program waits, so it has done what the last key asked of it.
  answering_ = false;
  TakeEvents();
  // A key that came just now is for the program to see before any sleep.
  if (answering_) return;
  // Nor is a frame just presented held back behind a sleep: the program
  // gets to look again first.
  if (PresentIfDue()) return;
  const std::uint32_t budget = SleepBudget(ticks_->Milliseconds(), longest_ms);
  if (budget > 0) {
    const LibraryCalls library;
    SDL_WaitEventTimeout(nullptr, static_cast<int>(budget));
    last_pump_ms_ = ticks_->Milliseconds();  // the wait has asked the display for its events
  }
  Service();
}

void SdlHost::TakeEvents() {
  const LibraryCalls library;
  // Asking the display for new events costs a few system calls; once per
  // millisecond is soon enough. What is already in SDL's queue (the event a
  // wait woke up for, events pushed by other threads) is taken every time.
  const std::uint64_t now = ticks_->Milliseconds();
  if (now != last_pump_ms_) {
    SDL_PumpEvents();
    last_pump_ms_ = now;
  }
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(event);
  const std::uint8_t held = HeldShiftFlags(static_cast<std::uint16_t>(SDL_GetModState()));
  keyboard_.SetShiftFlag(kHostShiftFlags, false);
  keyboard_.SetShiftFlag(held, true);
  FeedMouse();
}

void SdlHost::StartAnswer() {
  if (answering_) return;
  answering_ = true;
  answer_started_ms_ = ticks_->Milliseconds();
}

void SdlHost::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      SDL_HideWindow(window_);
      break;
    case SDL_WINDOWEVENT:
      HandleWindow(event.window);
      break;
    case SDL_KEYDOWN:
      StartAnswer();
      HandleKey(event.key);
      break;
    case SDL_TEXTINPUT:
      StartAnswer();
      for (const char byte : MapTextInput(event.text)) keyboard_.PressKey(static_cast<std::uint8_t>(byte));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      StartAnswer();
      mouse_events_.push_back(HeldMouseEvent{event, window_width_, window_height_});
      break;
    case SDL_MOUSEMOTION:
      mouse_events_.push_back(HeldMouseEvent{event, window_width_, window_height_});
      break;
    case SDL_DROPFILE:
      StartAnswer();
      // Typed as if by hand, so it lands wherever the program reads keys.
      for (const char byte : DroppedPathText(files_, event.drop.file)) {
        keyboard_.PressKey(static_cast<std::uint8_t>(byte));
      }
      SDL_free(event.drop.file);
      break;
    default:
      break;
  }
}

void SdlHost::HandleKey(const SDL_KeyboardEvent& event) {
  const KeyPress press = MapKeyDown(event);
  const bool repeated = event.repeat != 0;
  switch (press.action) {
    case KeyAction::kNone:
      break;
    case KeyAction::kKey:
      keyboard_.PressKey(press.key.character, press.key.scan);
      break;
    case KeyAction::kInsert:
      keyboard_.PressInsert();
      break;
    case KeyAction::kScrollLock:
      if (!repeated) keyboard_.PressScrollLock();
      break;
    case KeyAction::kFullScreen:
      if (!repeated) ToggleFullScreen();
      break;
    case KeyAction::kScreenshot:
      if (!repeated) Screenshot();
      break;
  }
}

void SdlHost::HandleWindow(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      closed_ = true;
      SDL_HideWindow(window_);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      window_width_ = event.data1;
      window_height_ = event.data2;
      dirty_ = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      dirty_ = true;
      break;
    default:
      break;
  }
}

void SdlHost::FeedMouse() {
  const bool flood = mouse_events_.size() > kMostHeldMouseEvents;
  while (!mouse_events_.empty()) {
    const HeldMouseEvent& held = mouse_events_.front();
    const bool button = IsButtonEvent(held.event);
    if (button && !flood && mouse_calls_at_change_ >= 0 && mouse_.calls() == mouse_calls_at_change_) return;
    ApplyMouse(held);
    if (button) mouse_calls_at_change_ = mouse_.calls();
    mouse_events_.pop_front();
  }
}

void SdlHost::ApplyMouse(const HeldMouseEvent& held) {
  const SDL_Event& event = held.event;
  int x = 0;
  int y = 0;
  if (event.type == SDL_MOUSEMOTION) {
    x = event.motion.x;
    y = event.motion.y;
  } else {
    x = event.button.x;
    y = event.button.y;
    const std::uint32_t mask = SDL_BUTTON(event.button.button);
    const std::uint16_t bit = MapButtons(mask);
    buttons_ = static_cast<std::uint16_t>(event.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit);
    mouse_.SetButtons(buttons_);
  }
  // The screen the program shows now, in the window as it was at the event,
  // whether or not a frame of that layout has been drawn yet.
  const FrameSize frame = FrameSizeOf(vga_);
  const Viewport layout = FitPicture(held.window_width, held.window_height, frame.width, frame.height);
  const Point picture = WindowToPicture(layout, x, y);
  const Point driver = PictureToDriver(vga_.mode(), vga_.width(), vga_.height(), layout, picture);
  mouse_.MoveTo(driver.x, driver.y);
}

void SdlHost::ToggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  dirty_ = true;
}

void SdlHost::SetTitle(const std::string& text) {
  const std::string title = text.empty() ? std::string(kWindowTitle) : std::string(kWindowTitle) + " - " + text;
  SDL_SetWindowTitle(window_, title.c_str());
}

void SdlHost::Screenshot() {
  std::string path;
  std::string why;
  SetTitle(SaveScreenshot(path, why) ? "screenshot saved to " + path : "no screenshot: " + why);
}

bool SdlHost::SaveScreenshot(std::string& path, std::string& why) {
  const std::uint64_t now = ticks_->Milliseconds();
  Frame frame;
  RenderFrame(vga_, &mouse_, CurrentLook(now).phase, frame);
  const std::string directory = WorkingDirectory();
  // Written under a hidden temporary name first and then linked to a free
  // name, so the picture appears whole or not at all and no file that
  // exists is ever replaced.
  std::string temporary;
  if (!CreateScreenshotTemporary(directory, temporary, why)) return false;
  if (!WritePng(frame, temporary, why)) {
    unlink(temporary.c_str());
    return false;
  }
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  bool saved = false;
  for (int number = 1; number <= kMostScreenshotNumbers && !saved; ++number) {
    path = ScreenshotName(directory, stamp, number);
    if (link(temporary.c_str(), path.c_str()) == 0) {
      saved = true;
    } else if (errno != EEXIST) {
      why = "cannot save " + path + ": " + std::strerror(errno);
      break;
    }
  }
  unlink(temporary.c_str());
  if (!saved && why.empty()) why = "every screenshot name of this second is taken";
  return saved;
}

SdlHost::Look SdlHost::CurrentLook(std::uint64_t now_ms) const {
  Look look;
  look.revision = vga_.revision();
  look.pointer_visible = mouse_.visible();
  if (look.pointer_visible) {
    look.pointer_x = mouse_.x();
    look.pointer_y = mouse_.y();
    look.hot_x = mouse_.hot_x();
    look.hot_y = mouse_.hot_y();
    look.shape = mouse_.graphics_shape();
    look.text_screen_mask = mouse_.text_screen_mask();
    look.text_pointer_mask = mouse_.text_pointer_mask();
  }
  // Only the text screen blinks; graphics frames look the same in every phase.
  if (vga_.text_mode()) look.phase = BlinkPhaseAt(now_ms - start_ms_);
  return look;
}

bool SdlHost::PresentIfDue() {
  if (closed_) return false;
  const std::uint64_t now = ticks_->Milliseconds();
  const Look look = CurrentLook(now);
  if (!dirty_ && look == shown_) return false;
  if (now < next_present_ms_) return false;  // the next wait wakes up in time for it
  const FrameArea area = renderer_.Render(vga_, &mouse_, look.phase);
  shown_ = look;
  if (!dirty_ && area.empty()) return false;  // a change that leaves every pixel as it was
  next_present_ms_ = now + frame_ms_;
  if (!Present(area)) {
    // The window could not be drawn in: all of it again at the next refresh.
    dirty_ = true;
    return false;
  }
  ++presented_;
  last_present_ms_ = now;
  dirty_ = false;
  return true;
}

bool SdlHost::Present(FrameArea area) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  const Frame& frame = renderer_.frame();
  const Viewport layout = FitPicture(surface->w, surface->h, frame.width, frame.height);
  // A new layout (another mode's frame size, another window size) leaves
  // nothing of the old picture where it was: the whole window is drawn
  // again on black, bands around the picture included.
  const bool whole = dirty_ || !(layout == viewport_);
  if (whole) area = FrameArea{0, 0, frame.width, frame.height};
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  viewport_ = layout;
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  const int scale = viewport_.scale;
  // Window pixels of the area that lie inside the surface.
  const int x_begin = std::max(viewport_.x + area.x * scale, 0);
  const int x_end = std::min(viewport_.x + (area.x + area.width) * scale, surface->w);
  const int y_begin = std::max(viewport_.y + area.y * scale, 0);
  const int y_end = std::min(viewport_.y + (area.y + area.height) * scale, surface->h);
  if (x_end > x_begin && y_end > y_begin) {
    PixelMapper map(surface->format);
    const int bytes = surface->format->BytesPerPixel;
    auto* const pixels = static_cast<std::uint8_t*>(surface->pixels);
    const auto span = static_cast<std::size_t>((x_end - x_begin) * bytes);
    const std::uint8_t* converted = nullptr;  // the last window row converted from the frame
    int converted_y = -1;                     // and the frame row it shows
    for (int wy = y_begin; wy < y_end; ++wy) {
      const int fy = (wy - viewport_.y) / scale;
      std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(wy) * surface->pitch;
      // The other window rows of a scaled frame row are copies of its first.
      if (fy == converted_y) {
        std::memcpy(out + static_cast<std::ptrdiff_t>(x_begin) * bytes, converted, span);
        continue;
      }
      const Rgb* row = &frame.pixels[static_cast<std::size_t>(fy * frame.width)];
      if (bytes == 4) {
        ConvertRow<4>(map, row, viewport_.x, scale, x_begin, x_end, out);
      } else {
        ConvertRow<0>(map, row, viewport_.x, scale, x_begin, x_end, out, bytes);
      }
      converted = out + static_cast<std::ptrdiff_t>(x_begin) * bytes;
      converted_y = fy;
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else if (x_end > x_begin && y_end > y_begin) {
    const SDL_Rect changed{x_begin, y_begin, x_end - x_begin, y_end - y_begin};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
  }
  return true;
}

std::uint32_t SdlHost::SleepBudget(std::uint64_t now_ms, std::uint32_t longest_ms) const {
  std::uint32_t budget = longest_ms;
  if (closed_) return budget;
  if (dirty_ || !(CurrentLook(now_ms) == shown_)) {
    const std::uint64_t until = next_present_ms_ > now_ms ? next_present_ms_ - now_ms : 0;
    budget = std::min<std::uint32_t>(budget, static_cast<std::uint32_t>(until));
  } else if (vga_.text_mode()) {
    // Up at the next blink, so that it is shown on time.
    budget = std::min<std::uint32_t>(budget,
                                     static_cast<std::uint32_t>(MillisecondsToNextBlink(now_ms - start_ms_)));
  }
  return budget;
}

bool OpenWindowDisplay(Platform& platform, std::unique_ptr<SdlHost>& host, std::string& why) {
  host = SdlHost::Open(platform.files, std::make_unique<SdlTicks>(), why);
  if (!host) return false;
  host->Install(platform);
  return true;
}

}  // namespace pagima

