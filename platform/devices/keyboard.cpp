/*
 * Hands out buffered keystrokes byte by byte; device input enters through the Pump hooks, and
 * pending_ carries an extended key's code between two reads.
 */
#include "platform/devices/keyboard.h"

namespace pagima {

std::optional<std::uint8_t> Keyboard::ReadConsoleNoWait() {
  if (pending_) {
    const std::uint8_t code = *pending_;
    pending_.reset();
    return code;
  }
  Pump();
  if (buffer_.empty()) return std::nullopt;
  const Keystroke key = buffer_.front();
  buffer_.pop_front();
  // Up (0, 72) gives 0 now and 72 on the next read, ahead of any later key.
  if (key.character == 0) pending_ = key.scan;
  return key.character;
}

bool Keyboard::KeyWaiting() {
  if (pending_) return true;
  Pump();
  return !buffer_.empty();
}

std::uint8_t Keyboard::ShiftState() {
  PumpShiftState();
  return shift_;
}

void Keyboard::Flush() {
  // Device first, so that keys it moves into the buffer while flushing are dropped too.
  FlushDevice();
  buffer_.clear();
  pending_.reset();
}

void Keyboard::PressKey(std::uint8_t character, std::uint8_t scan) { buffer_.push_back({character, scan}); }

void Keyboard::PressInsert() {
  shift_ ^= shift_flag::kInsert;
  PressExtended(key_code::kIns);
}

void Keyboard::PressScrollLock() { shift_ ^= shift_flag::kScrollLock; }

void Keyboard::SetShiftFlag(std::uint8_t flag, bool on) {
  shift_ = static_cast<std::uint8_t>(on ? (shift_ | flag) : (shift_ & ~flag));
}

}  // namespace pagima
