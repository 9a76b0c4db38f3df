// The keyboard as a BIOS keeps it: a buffer of keystrokes, each a character
// code and a scan code, and the shift-state byte. The program reads it the
// way DOS hands it out: one byte at a time without waiting, an extended key
// (character code 0) coming as a 0 and then, on the next read, its code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace pagima {

// One entry of the keyboard buffer. Extended keys (arrows, Home, Ins, ...)
// have character code 0 and carry their code in the scan code.
struct Keystroke {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
};

// Bits of the shift-state byte.
namespace shift_flag {
inline constexpr std::uint8_t kRightShift = 0x01;
inline constexpr std::uint8_t kLeftShift = 0x02;
inline constexpr std::uint8_t kCtrl = 0x04;
inline constexpr std::uint8_t kAlt = 0x08;
inline constexpr std::uint8_t kScrollLock = 0x10;
inline constexpr std::uint8_t kNumLock = 0x20;
inline constexpr std::uint8_t kCapsLock = 0x40;
inline constexpr std::uint8_t kInsert = 0x80;
}  // namespace shift_flag

// Extended key codes the program reads.
namespace key_code {
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kCtrlPgUp = 132;
}  // namespace key_code

// Ordinary character codes with a meaning of their own.
namespace key_char {
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kCtrlEnter = 10;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
}  // namespace key_char

// Thrown by the keyboard of a window the user has closed, at the
// program's next look for a key: the dialogue ends there, as if the user
// had emptied the query line. Work between two looks (a conversion) is
// never cut short by it.
struct WindowClosed {};

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Direct console input without waiting: nothing when no key is waiting,
  // otherwise the next byte, without echo. An extended key gives 0 and its
  // code on the following call.
  std::optional<std::uint8_t> ReadConsoleNoWait();

  // Whether a byte is waiting for ReadConsoleNoWait.
  bool KeyWaiting();

  // The shift-state byte (see shift_flag).
  std::uint8_t ShiftState();

  // Drops every waiting key, the second half of an extended key included.
  void Flush();

  // What pressing a key does. The host calls these for what it sees; tests
  // may call them to put keys into the buffer before a routine runs.
  void PressKey(std::uint8_t character, std::uint8_t scan = 0);
  void PressExtended(std::uint8_t code) { PressKey(0, code); }
  // Ins flips the Insert flag and is buffered like any extended key.
  void PressInsert();
  // Scroll Lock flips its flag and buffers nothing.
  void PressScrollLock();
  // Held keys (Shift, Ctrl, Alt) and the other lock flags.
  void SetShiftFlag(std::uint8_t flag, bool on);

  std::size_t Buffered() const { return buffer_.size() + (pending_ ? 1u : 0u); }

 protected:
  // Moves whatever the device has seen into the buffer; called before every
  // look at the buffer or the shift state.
  virtual void Pump() {}
  // Called before the shift state is read; by default the same as Pump.
  virtual void PumpShiftState() { Pump(); }
  // Called by Flush before the buffer is emptied, so that a device can drop
  // what it holds on its side as well.
  virtual void FlushDevice() {}

 private:
  std::deque<Keystroke> buffer_;
  std::optional<std::uint8_t> pending_;  // code of an extended key whose 0 was read
  std::uint8_t shift_ = 0;
};

}  // namespace pagima
