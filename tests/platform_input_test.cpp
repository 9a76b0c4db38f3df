// The keyboard, clock and sound services and their test doubles.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "doubles/fake_clock.h"
#include "doubles/fake_keyboard.h"
#include "doubles/fake_sound.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/sound.h"

namespace pagima {
namespace {

// The loop tests whether a byte came, not its value, so the 0 that opens an extended key is
// collected and only an empty reading ends it.
std::vector<int> Drain(Keyboard& keyboard) {
  std::vector<int> bytes;
  while (auto byte = keyboard.ReadConsoleNoWait()) bytes.push_back(*byte);
  return bytes;
}

TEST(Keyboard, ExtendedKeyComesAsZeroThenItsCode) {
  FakeKeyboard keyboard;
  keyboard.PressKey('a', 30);
  keyboard.PressExtended(key_code::kUp);
  keyboard.PressKey('\r', 28);
  // Up gives 0 and 72, Enter gives 13; the scan codes 30 and 28 of the plain keys do not appear
  // among the bytes.
  EXPECT_EQ(Drain(keyboard), (std::vector<int>{'a', 0, 72, 13}));
  EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST(Keyboard, FlushDropsWaitingKeysAndTheSecondHalfOfAnExtendedKey) {
  FakeKeyboard keyboard;
  keyboard.PressExtended(key_code::kDel);
  keyboard.PressKey('x');
  // Takes only the 0 of Del, so its code is still owed when the flush comes, with 'x' behind it.
  ASSERT_EQ(keyboard.ReadConsoleNoWait(), 0);
  keyboard.Flush();
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadConsoleNoWait(), std::nullopt);
}

TEST(Keyboard, InsFlipsBit7AndIsBufferedScrollLockFlipsBit4Only) {
  FakeKeyboard keyboard;
  keyboard.SetShiftFlag(shift_flag::kLeftShift, true);
  keyboard.PressInsert();
  // 0x80 for Ins and 0x02 for the held left Shift; Scroll Lock then adds 0x10, giving 0x92.
  EXPECT_EQ(keyboard.ShiftState(), 0x82);
  keyboard.PressScrollLock();
  EXPECT_EQ(keyboard.ShiftState(), 0x92);
  keyboard.PressInsert();
  keyboard.PressScrollLock();
  keyboard.SetShiftFlag(shift_flag::kLeftShift, false);
  EXPECT_EQ(keyboard.ShiftState(), 0);
  // Two presses of Ins leave two pairs of 0 and 82, while Scroll Lock leaves no bytes.
  EXPECT_EQ(Drain(keyboard), (std::vector<int>{0, 82, 0, 82}));
}

TEST(FakeKeyboard, ScriptArrivesOneKeyAtATimeAfterAFlush) {
  FakeKeyboard keyboard;
  keyboard.PressKey('z');  // typed ahead: a flush drops it
  keyboard.Type("ab").Quiet(2).TypeExtended(key_code::kPgDn).TypeScrollLock().Type("c");
  keyboard.Flush();
  EXPECT_EQ(keyboard.ReadConsoleNoWait(), 'a');
  keyboard.Flush();  // 'b' has not arrived yet, so it survives
  EXPECT_EQ(keyboard.ReadConsoleNoWait(), 'b');
  // Quiet(2) answers two readings with no key before PgDn arrives as 0 and 81.
  EXPECT_EQ(keyboard.ReadConsoleNoWait(), std::nullopt);
  EXPECT_EQ(keyboard.ReadConsoleNoWait(), std::nullopt);
  EXPECT_EQ(keyboard.ReadConsoleNoWait(), 0);
  EXPECT_EQ(keyboard.ReadConsoleNoWait(), 81);
  EXPECT_EQ(keyboard.ShiftState() & shift_flag::kScrollLock, 0);  // reading the flags does not move the script
  // The scripted Scroll Lock takes no reading of its own: the reading that brings 'c' also sets
  // its flag.
  EXPECT_EQ(keyboard.ReadConsoleNoWait(), 'c');
  EXPECT_EQ(keyboard.ShiftState() & shift_flag::kScrollLock, shift_flag::kScrollLock);
  EXPECT_TRUE(keyboard.ScriptDone());
}

TEST(FakeKeyboard, StopsARoutineThatWaitsForeverAfterTheScript) {
  FakeKeyboard keyboard;
  // The loop has no other way out, so without the exception the test would hang instead of
  // failing.
  EXPECT_THROW(
      {
        for (;;) keyboard.ReadConsoleNoWait();
      },
      std::runtime_error);
}

TEST(FakeClock, AdvancesAtEveryReadingAndWrapsAtMidnight) {
  FakeClock clock(86399.98, 0.01);
  EXPECT_DOUBLE_EQ(clock.TimeOfDay(), 86399.98);
  EXPECT_DOUBLE_EQ(clock.TimeOfDay(), 86399.99);
  // Two steps of 0.01 reach 86400, which wraps to 0. The comparison allows almost no error near
  // zero, so a leftover rounding error would fail here.
  EXPECT_DOUBLE_EQ(clock.TimeOfDay(), 0.0);
  EXPECT_DOUBLE_EQ(clock.TimeOfDay(), 0.01);
  EXPECT_EQ(clock.readings(), 4);
}

TEST(HostClock, GivesTheTimeOfDayInHundredths) {
  HostClock clock;
  const double now = clock.TimeOfDay();
  EXPECT_GE(now, 0.0);
  EXPECT_LT(now, Clock::kSecondsPerDay);
  // Adding 0.5 and cutting off rounds to the nearest hundredth, as the time is not negative: 12.34
  // gives 1234 and passes, 12.345 would be half a hundredth off.
  EXPECT_NEAR(now * 100.0, static_cast<double>(static_cast<long>(now * 100.0 + 0.5)), 1e-6);
}

TEST(FakeSound, RecordsTonesSoTheyCanBeToldApart) {
  FakeSound sound;
  sound.Tone(999, 1 / 18.2);
  sound.Beep();
  sound.Tone(9999, 1 / 18.2);
  sound.Tone(999, 1 / 18.2);
  EXPECT_EQ(sound.Count(999), 2);
  EXPECT_EQ(sound.Count(9999), 1);
  // A beep is recorded as a tone of frequency 0, in the same list and order as the others.
  EXPECT_EQ(sound.Count(0), 1);
  ASSERT_EQ(sound.played.size(), 4u);
  EXPECT_EQ(sound.played[2].frequency_hz, 9999);
}

}  // namespace
}  // namespace pagima
