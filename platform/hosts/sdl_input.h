// What the window's input events mean to the PC devices: host keys become
// BIOS keystrokes and shift-state bits, window coordinates become the
// mouse driver's positions. Pure functions of SDL events, so they can be
// checked without a window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/devices/keyboard.h"
#include "platform/dos/host_files.h"

namespace pagima {

// What a key press asks for.
enum class KeyAction : std::uint8_t {
  kNone,        // a key the PC keyboard has no use for (or one that types text)
  kKey,         // buffer `key`
  kInsert,      // Ins: flip the Insert flag and buffer the key
  kScrollLock,  // flip Scroll Lock (Scroll Lock itself, or F12)
  kFullScreen,  // Alt+Enter or F11
  kScreenshot,  // Print Screen
};

struct KeyPress {
  KeyAction action = KeyAction::kNone;
  Keystroke key{};
};

// A key press of the window. Keys that type a character (letters, digits,
// punctuation, the keypad with Num Lock on) give kNone here: they come as
// text input, in the host's layout.
KeyPress MapKeyDown(const SDL_KeyboardEvent& event);

// The CP866 bytes of typed text; characters CP866 does not have are left out.
std::string MapTextInput(const SDL_TextInputEvent& event);

// The shift-state bits the host's modifier keys hold down (the Shift keys,
// Ctrl, Alt, Num Lock, Caps Lock). Insert and Scroll Lock are the PC
// keyboard's own toggles and are not among them.
std::uint8_t HeldShiftFlags(std::uint16_t modifiers);
inline constexpr std::uint8_t kHostShiftFlags = shift_flag::kRightShift | shift_flag::kLeftShift | shift_flag::kCtrl |
                                                shift_flag::kAlt | shift_flag::kNumLock | shift_flag::kCapsLock;

// The mouse driver's button word (left and right) for SDL's button mask.
std::uint16_t MapButtons(std::uint32_t sdl_buttons);

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Where the picture sits in the window: scaled by a whole factor, as large
// as fits (at least 1), centred on black.
struct Viewport {
  int x = 0;
  int y = 0;
  int scale = 1;
  int width = 0;   // picture size, before scaling
  int height = 0;
  friend bool operator==(const Viewport&, const Viewport&) = default;
};
Viewport FitPicture(int window_width, int window_height, int picture_width, int picture_height);

// The largest whole scale of a 640 x 480 screen that fits the desktop's
// usable area, leaving room for the window's frame; at least 1.
int DefaultScale(int usable_width, int usable_height);

// The picture pixel under a window point; points outside the picture are
// pulled to its nearest edge.
Point WindowToPicture(const Viewport& viewport, int window_x, int window_y);

// The mouse driver's position for a picture pixel of a frame of the given
// video mode (a frame is 640 pixels wide; the text screen and the 320 x 200
// mode are shown 400 lines high).
Point PictureToDriver(std::uint8_t mode, int screen_width, int screen_height, const Viewport& viewport, Point picture);

// The text a dropped file types into the keyboard buffer: the DOS path the
// drive gives its host path, as for a host path on the command line. Empty
// when the drive cannot reach it (or there is no drive).
std::string DroppedPathText(DriveFiles* files, const std::string& host_path);

}  // namespace pagima
