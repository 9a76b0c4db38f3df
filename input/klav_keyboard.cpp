#include "input/klav_keyboard.h"

#include <cmath>
#include <cstdint>

#include "platform/devices/clock.h"
#include "platform/dos/dos_names.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/mouse_driver.h"

namespace pagima {

namespace {

constexpr std::int64_t kHundredthsPerDay = 8640000;
// Two looks at the clock in a busy wait are milliseconds apart. A larger
// jump means the clock was set (or summer time began), not that time
// passed, and is not counted.
constexpr std::int64_t kLargestStep = 60 * 100;
// The pace of samples that are not events on a graphics screen.
constexpr std::int64_t kBlinkHundredths = 10;

// Time passed since the start of a wait, in hundredths of a second, from
// successive readings of the time-of-day clock; the restart at midnight is
// bridged.
class Stopwatch {
 public:
  explicit Stopwatch(Clock& clock) : clock_(clock), last_(Read()) {}

  std::int64_t Elapsed() {
    const std::int64_t now = Read();
    std::int64_t step = now - last_;
    if (step < 0) step += kHundredthsPerDay;
    if (step <= kLargestStep) elapsed_ += step;
    last_ = now;
    return elapsed_;
  }

 private:
  std::int64_t Read() { return std::llround(clock_.TimeOfDay() * 100.0); }

  Clock& clock_;
  std::int64_t last_;
  std::int64_t elapsed_ = 0;
};

bool Bit(int word, int mask) { return (word & mask) != 0; }

std::uint8_t Translated(std::uint8_t typed) {
  for (const LayoutPair& pair : LatinToCyrillic) {
    if (pair.typed == typed) return pair.result;
  }
  return typed;
}

// The event tests, in the order in which they are tried.
bool IsEvent(const std::int16_t& oldButtons, const std::int16_t& oldX, const std::int16_t& oldY,
             const std::int16_t& buttons, const std::int16_t& mouseY, const std::int16_t& mouseX,
             const std::int16_t& mode, const std::string& key) {
  using namespace input_mode;
  const bool left = Bit(buttons, mouse_button::kLeft);
  const bool right = Bit(buttons, mouse_button::kRight);
  if (key.size() == 1 && Bit(mode, kOrdinaryKey)) return true;
  if (key.size() == 2 && Bit(mode, kExtendedKey)) return true;
  if (left && Bit(mode, kLeftDown)) return true;
  if (right && Bit(mode, kRightDown)) return true;
  if (!left && Bit(mode, kLeftUp)) return true;
  if (!right && Bit(mode, kRightUp)) return true;
  if (Bit(oldButtons, mouse_button::kLeft) != left && Bit(mode, kLeftChanged)) return true;
  if (Bit(oldButtons, mouse_button::kRight) != right && Bit(mode, kRightChanged)) return true;
  if ((oldX != mouseX || oldY != mouseY) && Bit(mode, kMoved)) return true;
  return false;
}

}  // namespace

void PauseSeconds(Platform& platform, const double& seconds) {
  // NaN would never be passed; it counts as no time at all.
  const double limit = std::isnan(seconds) ? 0.0 : seconds * 100.0;
  Clock& clock = *platform.clock;
  Stopwatch watch(clock);
  for (;;) {
    const std::int64_t elapsed = watch.Elapsed();
    if (static_cast<double>(elapsed) > limit) return;
    // The first reading past the limit is a whole number of hundredths on.
    const double left = std::floor(limit) + 1 - static_cast<double>(elapsed);
    clock.YieldFor(left < static_cast<double>(kLargestStep) ? static_cast<std::int64_t>(left) : kLargestStep);
  }
}

void FilterInputEvent(Platform& platform, const std::int16_t& oldButtons, const std::int16_t& oldX,
                      const std::int16_t& oldY, const std::int16_t& buttons, const std::int16_t& mouseY,
                      const std::int16_t& mouseX, const std::int16_t& shiftState, const std::int16_t& callerMode,
                      const std::int16_t& effectiveMode, const std::int16_t& screenMode, std::int16_t& done,
                      std::string& key) {
  if (key.size() == 1) {
    auto typed = static_cast<std::uint8_t>(key[0]);
    if (Bit(shiftState, shift_flag::kScrollLock)) typed = Translated(typed);
    key[0] = static_cast<char>(typed);
    if (Bit(effectiveMode, input_mode::kUpperCase)) key[0] = AsciiUpper(key[0]);
  }

  if ((callerMode & input_mode::kEventBits) == 0) return;
  if (IsEvent(oldButtons, oldX, oldY, buttons, mouseY, mouseX, effectiveMode, key)) return;

  done = 0;
  if (screenMode >= 0) return;
  Clock& clock = *platform.clock;
  Keyboard& keyboard = *platform.keyboard;
  Stopwatch watch(clock);
  for (std::int64_t elapsed = watch.Elapsed(); elapsed < kBlinkHundredths; elapsed = watch.Elapsed()) {
    if (keyboard.KeyWaiting()) return;
    clock.YieldFor(kBlinkHundredths - elapsed);
  }
}

}  // namespace pagima
