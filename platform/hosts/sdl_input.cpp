/*
 * Turns SDL input into PC terms with table lookups and integer arithmetic, keeping no state
 * between calls. A key press goes through MapKeyDown, which settles host actions first, folds the
 * keypad onto the cursor keys and then searches one key table; typed characters come separately
 * through MapTextInput. Mouse positions take two steps that share one Viewport: WindowToPicture
 * undoes the centring and scale chosen by FitPicture, and PictureToDriver rescales the pixel to
 * the span the driver uses in that video mode.
 */
#include "platform/hosts/sdl_input.h"

#include <algorithm>
#include <array>

#include "platform/cp866.h"
#include "platform/devices/mouse_driver.h"
#include "platform/devices/mouse_virtual.h"
#include "platform/devices/video.h"

namespace pagima {
namespace {

// PC scan codes of the keys that carry a character code of their own.
constexpr std::uint8_t kScanEsc = 0x01;
constexpr std::uint8_t kScanBackspace = 0x0E;
constexpr std::uint8_t kScanTab = 0x0F;
constexpr std::uint8_t kScanEnter = 0x1C;

// A host key and the keystroke it gives, plain and with Ctrl held.
struct KeyRow {
  SDL_Keycode host;
  Keystroke plain;
  Keystroke with_ctrl;
};

// A character of 0 marks a key that types nothing, so the code alone tells these keys apart.
constexpr Keystroke Extended(std::uint8_t code) { return Keystroke{0, code}; }
constexpr Keystroke Character(std::uint8_t character, std::uint8_t scan) { return Keystroke{character, scan}; }

// Where both columns match, as for Up, Down, Del, Esc, Backspace and Tab, Ctrl makes no
// difference. Insert has no row because MapKeyDown returns before it searches here.
constexpr std::array kKeys{
    KeyRow{SDLK_RETURN, Character(key_char::kEnter, kScanEnter), Character(key_char::kCtrlEnter, kScanEnter)},
    KeyRow{SDLK_KP_ENTER, Character(key_char::kEnter, kScanEnter), Character(key_char::kCtrlEnter, kScanEnter)},
    KeyRow{SDLK_ESCAPE, Character(key_char::kEsc, kScanEsc), Character(key_char::kEsc, kScanEsc)},
    KeyRow{SDLK_BACKSPACE, Character(key_char::kBackspace, kScanBackspace),
           Character(key_char::kBackspace, kScanBackspace)},
    KeyRow{SDLK_TAB, Character(key_char::kTab, kScanTab), Character(key_char::kTab, kScanTab)},
    KeyRow{SDLK_HOME, Extended(key_code::kHome), Extended(key_code::kCtrlHome)},
    KeyRow{SDLK_UP, Extended(key_code::kUp), Extended(key_code::kUp)},
    KeyRow{SDLK_PAGEUP, Extended(key_code::kPgUp), Extended(key_code::kCtrlPgUp)},
    KeyRow{SDLK_LEFT, Extended(key_code::kLeft), Extended(key_code::kCtrlLeft)},
    KeyRow{SDLK_RIGHT, Extended(key_code::kRight), Extended(key_code::kCtrlRight)},
    KeyRow{SDLK_END, Extended(key_code::kEnd), Extended(key_code::kCtrlEnd)},
    KeyRow{SDLK_DOWN, Extended(key_code::kDown), Extended(key_code::kDown)},
    KeyRow{SDLK_PAGEDOWN, Extended(key_code::kPgDn), Extended(key_code::kCtrlPgDn)},
    KeyRow{SDLK_DELETE, Extended(key_code::kDel), Extended(key_code::kDel)},
};

// The keypad with Num Lock off: its digits are the cursor keys.
struct KeypadRow {
  SDL_Keycode host;
  SDL_Keycode cursor_key;
};
// Keypad 5 has no row, so with Num Lock off it matches nothing in kKeys either and gives kNone.
constexpr std::array kKeypad{
    KeypadRow{SDLK_KP_7, SDLK_HOME},     KeypadRow{SDLK_KP_8, SDLK_UP},    KeypadRow{SDLK_KP_9, SDLK_PAGEUP},
    KeypadRow{SDLK_KP_4, SDLK_LEFT},     KeypadRow{SDLK_KP_6, SDLK_RIGHT}, KeypadRow{SDLK_KP_1, SDLK_END},
    KeypadRow{SDLK_KP_2, SDLK_DOWN},     KeypadRow{SDLK_KP_3, SDLK_PAGEDOWN}, KeypadRow{SDLK_KP_0, SDLK_INSERT},
    KeypadRow{SDLK_KP_PERIOD, SDLK_DELETE},
};

struct ModifierRow {
  std::uint16_t host;
  std::uint8_t flag;
};
// KMOD_CTRL and KMOD_ALT are masks of the left and right keys together, so either side sets the
// one flag; Shift keeps its sides apart. The flags listed here must stay the same set as
// kHostShiftFlags.
constexpr std::array kModifiers{
    ModifierRow{KMOD_RSHIFT, shift_flag::kRightShift}, ModifierRow{KMOD_LSHIFT, shift_flag::kLeftShift},
    ModifierRow{KMOD_CTRL, shift_flag::kCtrl},         ModifierRow{KMOD_ALT, shift_flag::kAlt},
    ModifierRow{KMOD_NUM, shift_flag::kNumLock},       ModifierRow{KMOD_CAPS, shift_flag::kCapsLock},
};

// Room the window's frame and title bar take around the picture: a title
// bar above it; the side borders of a frame are a pixel or two, and a
// window as wide as the usable area is kept on it.
constexpr int kFrameAllowanceX = 0;
constexpr int kFrameAllowanceY = 40;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

}  // namespace

KeyPress MapKeyDown(const SDL_KeyboardEvent& event) {
  const std::uint16_t modifiers = event.keysym.mod;
  SDL_Keycode host = event.keysym.sym;
  const bool alt = (modifiers & KMOD_ALT) != 0;
  // Tested ahead of the table, where Alt+Enter would match the Enter rows and be buffered as a
  // keystroke.
  if (host == SDLK_F11 || (alt && (host == SDLK_RETURN || host == SDLK_KP_ENTER))) return {KeyAction::kFullScreen, {}};
  if (host == SDLK_PRINTSCREEN) return {KeyAction::kScreenshot, {}};
  if (host == SDLK_F12 || host == SDLK_SCROLLLOCK) return {KeyAction::kScrollLock, {}};
  // With Num Lock on, a keypad digit keeps its own key code, finds no row below and gives kNone,
  // leaving the digit to text input.
  if ((modifiers & KMOD_NUM) == 0) {
    const auto keypad = std::find_if(kKeypad.begin(), kKeypad.end(), [&](const KeypadRow& row) { return row.host == host; });
    if (keypad != kKeypad.end()) host = keypad->cursor_key;
  }
  // Has to follow the keypad step, so that keypad 0 with Num Lock off counts as Insert too.
  if (host == SDLK_INSERT) return {KeyAction::kInsert, {}};
  const auto row = std::find_if(kKeys.begin(), kKeys.end(), [&](const KeyRow& r) { return r.host == host; });
  if (row == kKeys.end()) return {};
  // Ctrl is the one modifier that picks a column: Shift+Left and Alt+Left both give the plain Left
  // keystroke.
  return {KeyAction::kKey, (modifiers & KMOD_CTRL) != 0 ? row->with_ctrl : row->plain};
}

std::string MapTextInput(const SDL_TextInputEvent& event) {
  const std::string_view text(event.text);
  std::string bytes;
  std::size_t at = 0;
  while (at < text.size()) {
    // The loop itself advances `at` only on a failure; after a success it relies on DecodeUtf8
    // having moved `at` past the character.
    const std::optional<char32_t> code_point = cp866_detail::DecodeUtf8(text, at);
    if (!code_point) {
      ++at;  // not UTF-8: skip the byte
      continue;
    }
    if (const std::optional<std::uint8_t> byte = CodePointToCp866(*code_point)) {
      bytes.push_back(static_cast<char>(*byte));
    }
  }
  return bytes;
}

std::uint8_t HeldShiftFlags(std::uint16_t modifiers) {
  std::uint8_t flags = 0;
  for (const ModifierRow& row : kModifiers) {
    if ((modifiers & row.host) != 0) flags = static_cast<std::uint8_t>(flags | row.flag);
  }
  return flags;
}

std::uint16_t MapButtons(std::uint32_t sdl_buttons) {
  std::uint16_t buttons = 0;
  // Other buttons are dropped, so the middle button alone gives 0.
  if ((sdl_buttons & SDL_BUTTON_LMASK) != 0) buttons |= mouse_button::kLeft;
  if ((sdl_buttons & SDL_BUTTON_RMASK) != 0) buttons |= mouse_button::kRight;
  return buttons;
}

Viewport FitPicture(int window_width, int window_height, int picture_width, int picture_height) {
  Viewport viewport;
  // A size of at least 1 keeps the divisions below from dividing by zero and gives WindowToPicture
  // a valid range to clamp to.
  viewport.width = std::max(picture_width, 1);
  viewport.height = std::max(picture_height, 1);
  // Whole division rounds the scale down: a 640 x 480 picture in a 1400 x 1000 window gets min(2,
  // 2) = 2, with margins of 60 and 20. In a window smaller than the picture the scale stays 1 and
  // the offsets turn negative, cutting both sides evenly.
  viewport.scale = std::max(1, std::min(window_width / viewport.width, window_height / viewport.height));
  viewport.x = (window_width - viewport.width * viewport.scale) / 2;
  viewport.y = (window_height - viewport.height * viewport.scale) / 2;
  return viewport;
}

int DefaultScale(int usable_width, int usable_height) {
  // A usable area of 1920 x 1080 gives min(1920 / 640, 1040 / 480) = min(3, 2) = 2.
  return std::max(1, std::min((usable_width - kFrameAllowanceX) / kScreenWidth,
                              (usable_height - kFrameAllowanceY) / kScreenHeight));
}

// Expects a viewport made by FitPicture: a default one has width 0, which would put the upper
// clamp bound below the lower.
Point WindowToPicture(const Viewport& viewport, int window_x, int window_y) {
  const int x = (window_x - viewport.x) / viewport.scale;
  const int y = (window_y - viewport.y) / viewport.scale;
  // Division rounds towards zero; anything left of or above the picture
  // is clamped to 0 all the same.
  return Point{std::clamp(window_x < viewport.x ? 0 : x, 0, viewport.width - 1),
               std::clamp(window_y < viewport.y ? 0 : y, 0, viewport.height - 1)};
}

Point PictureToDriver(std::uint8_t mode, int screen_width, int screen_height, const Viewport& viewport, Point picture) {
  const ScreenSpan span = DriverSpan(mode, screen_width, screen_height);
  // Multiplying before dividing keeps the precision: a span of 320 over a width of 640 takes pixel
  // 101 to 32320 / 640 = 50, while 101 / 640 would already be 0. A pixel inside the picture stays
  // below the span.
  return Point{picture.x * span.width / viewport.width, picture.y * span.height / viewport.height};
}

std::string DroppedPathText(DriveFiles* files, const std::string& host_path) {
  std::string dos_path;
  // The null test comes first, so the drive is asked only if there is one; after an error,
  // whatever dos_path holds is discarded.
  if (files == nullptr || files->DosPathOfHostPath(host_path, dos_path) != dos_error::kNone) return {};
  return dos_path;
}

}  // namespace pagima
