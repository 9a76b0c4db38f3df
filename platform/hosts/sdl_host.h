// The window host: the virtual adapter, mouse driver, keyboard, clock and
// sound of the dialogue, shown in an SDL window and fed by its events.
//
// Nothing runs behind the program's back: the window's events are taken
// and its frames presented from inside the program's own looks at the
// keyboard and its waits (Clock::Yield), which sleep on SDL's event wait.
// A frame is presented only when the picture, the pointer or a blink phase
// changed, and at most once per display refresh; only the part of the
// window that changed is drawn again.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/context.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/mouse_virtual.h"
#include "platform/devices/vga_virtual.h"
#include "platform/hosts/headless_display.h"
#include "platform/hosts/sdl_input.h"
#include "platform/hosts/sdl_sound.h"
#include "platform/hosts/ticks.h"

namespace pagima {

inline constexpr const char* kWindowTitle = "PAGIMA";

class SdlHost;

// SDL's own count of milliseconds: the ticks of the program's window.
class SdlTicks final : public Ticks {
 public:
  std::uint64_t Milliseconds() override { return SDL_GetTicks64(); }
};

// Keys of the window. A look at the buffer takes the window's events
// first; once the window is closed a look throws WindowClosed.
class WindowKeyboard final : public Keyboard {
 public:
  explicit WindowKeyboard(SdlHost& host) : host_(host) {}

 protected:
  void Pump() override;
  void PumpShiftState() override;
  void FlushDevice() override;

 private:
  SdlHost& host_;
};

// The host's time of day; Yield sleeps until the window has an event, a
// frame is due or a hundredth of a second has passed, YieldFor until the
// clock has moved on by the hundredths the wait has left.
class WindowClock final : public Clock {
 public:
  explicit WindowClock(SdlHost& host) : host_(host) {}
  double TimeOfDay() override { return time_.TimeOfDay(); }
  void Yield() override;
  void YieldFor(std::int64_t hundredths) override;
  void ShowWork() override;

 private:
  SdlHost& host_;
  HostClock time_;
};

class SdlHost {
 public:
  // Opens the window. Null, with the reason, when there is no graphical
  // display or SDL cannot open one. `files` (which may be null) gives the
  // DOS paths of dropped files; `ticks` the time the host paces itself by.
  static std::unique_ptr<SdlHost> Open(DriveFiles* files, std::unique_ptr<Ticks> ticks, std::string& why);
  ~SdlHost();
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  // Hands the window's devices to the program.
  void Install(Platform& platform);

  // Takes the window's events and presents a frame when one is due.
  void Service();
  // Service, then sleep until something happens, the next frame is due or
  // `longest_ms` have passed.
  void Wait(std::uint32_t longest_ms = kLongestSleepMs);

  // The longest sleep of a plain wait: the clock's grain, a hundredth of a
  // second, so that the program's timed waits end on time.
  static constexpr std::uint32_t kLongestSleepMs = 10;

  bool closed() const { return closed_; }

  VirtualVga& vga() { return vga_; }
  VirtualMouse& mouse() { return mouse_; }
  WindowKeyboard& keyboard() { return keyboard_; }
  WindowClock& clock() { return clock_; }
  SdlSound& sound() { return *sound_; }
  SDL_Window* window() { return window_; }
  // Frames presented so far, and the moment of the last, in the host's ticks.
  std::uint64_t presented() const { return presented_; }
  std::uint64_t last_present_ms() const { return last_present_ms_; }
  // One display refresh: the least time between two frames.
  std::uint32_t frame_ms() const { return frame_ms_; }

  // Saves the screen as a PNG in the working directory under a name not
  // yet taken; gives the path, or false and the reason.
  bool SaveScreenshot(std::string& path, std::string& why);

 private:
  // What a frame shows besides the adapter's memory: the pointer and the
  // blink phases (only the text screen blinks).
  struct Look {
    std::uint64_t revision = 0;
    bool pointer_visible = false;
    int pointer_x = 0;
    int pointer_y = 0;
    int hot_x = 0;
    int hot_y = 0;
    GraphicsPointerShape shape{};
    std::uint16_t text_screen_mask = 0;
    std::uint16_t text_pointer_mask = 0;
    BlinkPhase phase{};
    friend bool operator==(const Look& a, const Look& b) {
      return a.revision == b.revision && a.pointer_visible == b.pointer_visible && a.pointer_x == b.pointer_x &&
             a.pointer_y == b.pointer_y && a.hot_x == b.hot_x && a.hot_y == b.hot_y && a.shape == b.shape &&
             a.text_screen_mask == b.text_screen_mask && a.text_pointer_mask == b.text_pointer_mask &&
             a.phase.cursor_on == b.phase.cursor_on && a.phase.characters_on == b.phase.characters_on;
    }
  };

  // A mouse event and the size the window had when it came.
  struct HeldMouseEvent {
    SDL_Event event;
    int window_width;
    int window_height;
  };

  SdlHost(SDL_Window* window, DriveFiles* files, std::unique_ptr<Ticks> ticks);

  // Takes the window's events into the keyboard and the mouse.
  void TakeEvents();
  // A key or a click came: the program is to answer it.
  void StartAnswer();
  void Handle(const SDL_Event& event);
  void HandleKey(const SDL_KeyboardEvent& event);
  void HandleWindow(const SDL_WindowEvent& event);
  // Mouse events wait their turn so that a quick click is not lost: a
  // change of the buttons is passed on only after the program has called
  // the driver since the last one.
  void FeedMouse();
  void ApplyMouse(const HeldMouseEvent& held);
  void ToggleFullScreen();
  void Screenshot();
  void SetTitle(const std::string& text);

  Look CurrentLook(std::uint64_t now_ms) const;
  // True when it presented a frame.
  bool PresentIfDue();
  // Puts the renderer's frame into the window: all of it on black after a
  // change of the window or of the layout, otherwise `area`, the part the
  // last render drew again.
  // False when the window cannot be drawn in.
  bool Present(FrameArea area);
  // Milliseconds until the picture may need to be shown again.
  std::uint32_t SleepBudget(std::uint64_t now_ms, std::uint32_t longest_ms) const;

  SDL_Window* window_;
  DriveFiles* files_;
  std::unique_ptr<Ticks> ticks_;
  std::uint64_t start_ms_;
  std::uint32_t frame_ms_;  // one display refresh

  VirtualVga vga_;
  VirtualMouse mouse_;
  WindowKeyboard keyboard_;
  WindowClock clock_;
  std::unique_ptr<SdlSound> sound_;

  FrameRenderer renderer_;  // its frame is what the window shows, or is about to
  Viewport viewport_;       // where the last frame drawn sits in the window
  // The window's size as its events have told it so far: mouse events are
  // placed in the window the user saw, not the one the last frame was
  // drawn in.
  int window_width_ = 0;
  int window_height_ = 0;
  Look shown_{};
  bool dirty_ = true;  // the window needs a frame whatever the look
  std::uint64_t presented_ = 0;
  std::uint64_t last_present_ms_ = 0;
  std::uint64_t next_present_ms_ = 0;
  std::uint64_t last_pump_ms_ = 0;  // when the display was last asked for events
  bool answering_ = false;          // a key or click came since the program last waited
  std::uint64_t answer_started_ms_ = 0;

  std::deque<HeldMouseEvent> mouse_events_;
  int mouse_calls_at_change_ = -1;
  std::uint16_t buttons_ = 0;
  bool closed_ = false;
};

// The program's display hook: opens the window and fills in the
// dialogue's devices. `host` keeps the window for the rest of the run.
bool OpenWindowDisplay(Platform& platform, std::unique_ptr<SdlHost>& host, std::string& why);

}  // namespace pagima
