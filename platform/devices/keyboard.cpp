/*
 * Keeps one queue of keystrokes and hands it out byte by byte, whatever device fills it. Each look
 * calls the virtual Pump, through which the host version drains the terminal and decodes its
 * bytes, while the scripted version performs the next steps of its script. Both feed the queue
 * through the same Press methods, so the Insert and Scroll Lock flags change as a key arrives, not
 * when the program reads it.
 */
#include "platform/devices/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/signals.h"

namespace pagima {

// An extended key takes two calls: Up gives 0, then 72. The held-back code goes out before the
// device is looked at, so nothing can come between the two halves.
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

// The device goes first because the host's FlushDevice pumps its bytes into the buffer, which is
// then cleared. The shift flags survive, including changes made by keys dropped here.
void Keyboard::Flush() {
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

// ---------------------------------------------------------------- host

namespace {

constexpr char kEscape = '\x1b';

// Terminal escape sequences (after ESC) and the extended keys they stand for.
struct Sequence {
  std::string_view bytes;
  std::uint8_t code;
};
constexpr std::array kSequences{
    Sequence{"[A", key_code::kUp},          Sequence{"[B", key_code::kDown},
    Sequence{"[C", key_code::kRight},       Sequence{"[D", key_code::kLeft},
    Sequence{"[H", key_code::kHome},        Sequence{"[F", key_code::kEnd},
    Sequence{"OA", key_code::kUp},          Sequence{"OB", key_code::kDown},
    Sequence{"OC", key_code::kRight},       Sequence{"OD", key_code::kLeft},
    Sequence{"OH", key_code::kHome},        Sequence{"OF", key_code::kEnd},
    Sequence{"[1~", key_code::kHome},       Sequence{"[4~", key_code::kEnd},
    Sequence{"[7~", key_code::kHome},       Sequence{"[8~", key_code::kEnd},
    Sequence{"[3~", key_code::kDel},        Sequence{"[5~", key_code::kPgUp},
    Sequence{"[6~", key_code::kPgDn},       Sequence{"[1;5D", key_code::kCtrlLeft},
    Sequence{"[1;5C", key_code::kCtrlRight}, Sequence{"[1;5H", key_code::kCtrlHome},
    Sequence{"[1;5F", key_code::kCtrlEnd},  Sequence{"[5;5~", key_code::kCtrlPgUp},
    Sequence{"[6;5~", key_code::kCtrlPgDn},
};
constexpr std::string_view kInsertSequence = "[2~";
constexpr std::string_view kF12Sequence = "[24~";
constexpr std::uint8_t kTerminalBackspace = 127;

}  // namespace

// When the input is not a terminal, saved_ stays empty, no settings change and the destructor
// restores nothing.
HostKeyboard::HostKeyboard(int fd) : fd_(fd) {
  termios settings{};
  if (isatty(fd_) && tcgetattr(fd_, &settings) == 0) {
    // Both copies must be taken before cfmakeraw alters the settings.
    saved_ = std::make_unique<termios>(settings);
    restore_on_signal_ = std::make_unique<TerminalRestoreOnSignal>(fd_, settings);
    cfmakeraw(&settings);
    settings.c_oflag |= OPOST | ONLCR;  // output still turns \n into \r\n
    // With both values 0, a read returns at once even when no byte is there.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &settings);
  }
}

HostKeyboard::~HostKeyboard() {
  if (saved_) tcsetattr(fd_, TCSANOW, saved_.get());
}

// Gathers all waiting bytes before decoding, so an escape sequence that straddles two 256-byte
// chunks is still seen whole. The zero poll timeout keeps a look from blocking.
void HostKeyboard::Pump() {
  std::string bytes;
  for (;;) {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) break;
    char chunk[256];
    const ssize_t got = read(fd_, chunk, sizeof chunk);
    // End of input also polls as readable; leaving on 0 bytes prevents an endless loop.
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  if (!bytes.empty()) Decode(bytes);
}

void HostKeyboard::FlushDevice() {
  Pump();
}

void HostKeyboard::Decode(std::string_view bytes) {
  while (!bytes.empty()) {
    // An ESC that is the last byte gathered is passed on as the Esc key itself. So is one followed
    // by anything but a known sequence, '[' or 'O'; the byte after it is then decoded on its own.
    if (bytes.front() == kEscape && bytes.size() > 1) {
      const std::string_view rest = bytes.substr(1);
      bool matched = false;
      // Insert and F12 are matched apart from the table because they also change the shift state,
      // which PressExtended does not.
      if (rest.starts_with(kInsertSequence)) {
        PressInsert();
        bytes.remove_prefix(1 + kInsertSequence.size());
        continue;
      }
      if (rest.starts_with(kF12Sequence)) {
        PressScrollLock();
        bytes.remove_prefix(1 + kF12Sequence.size());
        continue;
      }
      for (const Sequence& sequence : kSequences) {
        if (rest.starts_with(sequence.bytes)) {
          PressExtended(sequence.code);
          bytes.remove_prefix(1 + sequence.bytes.size());
          matched = true;
          break;
        }
      }
      if (matched) continue;
      if (rest.front() == '[' || rest.front() == 'O') {
        // An unknown sequence: skip it up to its final byte.
        std::size_t end = 2;
        while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) ++end;
        // For ESC [ 1 5 ~ the scan stops at index 4 and five bytes go. The min covers a sequence
        // whose final byte has not arrived.
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
        continue;
      }
    }
    auto byte = static_cast<std::uint8_t>(bytes.front());
    bytes.remove_prefix(1);
    // Terminals commonly send 127 for Backspace, while the program expects 8.
    if (byte == kTerminalBackspace) byte = key_char::kBackspace;
    PressKey(byte);
  }
}

// ---------------------------------------------------------------- fake

FakeKeyboard& FakeKeyboard::Type(std::string_view characters) {
  for (const char c : characters) script_.push_back({Step::kKey, {static_cast<std::uint8_t>(c), 0}, 0, {}});
  return *this;
}

FakeKeyboard& FakeKeyboard::TypeExtended(std::uint8_t code) {
  script_.push_back({Step::kKey, {0, code}, 0, {}});
  return *this;
}

FakeKeyboard& FakeKeyboard::TypeInsert() {
  script_.push_back({Step::kInsert, {}, 0, {}});
  return *this;
}

FakeKeyboard& FakeKeyboard::TypeScrollLock() {
  script_.push_back({Step::kScrollLock, {}, 0, {}});
  return *this;
}

FakeKeyboard& FakeKeyboard::Quiet(int looks) {
  if (looks > 0) script_.push_back({Step::kQuiet, {}, looks, {}});
  return *this;
}

FakeKeyboard& FakeKeyboard::Do(std::function<void()> action) {
  script_.push_back({Step::kAction, {}, 0, std::move(action)});
  return *this;
}

// Delivers at most one key per look, and only into an empty buffer. Flush leaves the script alone,
// so keys still to come survive it.
void FakeKeyboard::Pump() {
  ++looks_;
  if (Buffered() > 0) return;
  while (!script_.empty()) {
    Entry& next = script_.front();
    switch (next.step) {
      case Step::kKey:
        PressKey(next.key.character, next.key.scan);
        script_.pop_front();
        return;
      case Step::kInsert:
        PressInsert();
        script_.pop_front();
        return;
      case Step::kScrollLock:
        PressScrollLock();
        script_.pop_front();
        continue;  // buffers nothing; the next step may follow at once
      case Step::kQuiet:
        // Quiet(2) uses up two looks; the third reaches the step behind it.
        if (--next.quiet <= 0) script_.pop_front();
        return;
      case Step::kAction: {
        // Moved out and removed before it runs, since pop_front destroys the entry and the action
        // may itself add steps or look at the keyboard.
        const std::function<void()> action = std::move(next.action);
        script_.pop_front();
        action();
        continue;
      }
    }
  }
  // Reached only with the script used up. The count is never reset, so idle looks add up over the
  // keyboard's whole life.
  if (++idle_looks_ > kMaxIdleLooks) {
    throw std::runtime_error("scripted keyboard: the script ran out and the program is still waiting for keys");
  }
}

}  // namespace pagima
