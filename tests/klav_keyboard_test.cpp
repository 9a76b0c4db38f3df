// The timed pause and the keyboard filter.
#include "input/klav_keyboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "doubles/fake_clock.h"
#include "doubles/fake_keyboard.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"

namespace pagima {
namespace {

// These tests pin down two routines against fake devices: the pause that waits by the clock, and
// the filter that turns one sample of keys and mouse into a yes or no and may rewrite the key.
// Most cases pass through a small fixture helper that sends one sample and returns the filter's
// verdict, -1 for an event and 0 for none. Waits are measured by the fake clock's time and number
// of readings. The last part swaps in a clock that takes each sleep hint at its word, to check
// that the hints are neither too long nor too short.
constexpr std::int16_t kText = 0;
constexpr std::int16_t kGraphics = -1;
constexpr std::int16_t kScrollLock = 16;

struct KlavTest : ::testing::Test {
  KlavTest() {
    platform.clock = &clock;
    platform.keyboard = &keyboard;
  }

  // One sample with the mouse resting at (0, 0), buttons as given.
  std::int16_t Filter(std::string& key, std::int16_t mode, std::int16_t shift = 0, std::int16_t screen = kText,
                      std::int16_t oldButtons = 0, std::int16_t buttons = 0, std::int16_t x = 0, std::int16_t y = 0) {
    // Starts as an event, so a result of 0 proves that the filter wrote it.
    std::int16_t done = -1;
    const std::int16_t zero = 0;
    // The old position is fixed at (0, 0), so any other x or y counts as movement. The filter
    // takes y before x, and the same word serves here as the caller's mode and the effective one.
    FilterInputEvent(platform, oldButtons, zero, zero, buttons, y, x, shift, mode, mode, screen, done, key);
    return done;
  }

  std::string Typed(std::uint8_t c, std::int16_t mode, std::int16_t shift) {
    std::string key(1, static_cast<char>(c));
    // The filter rewrites the key in place; its verdict is not needed here.
    Filter(key, mode, shift);
    return key;
  }

  FakeClock clock;
  FakeKeyboard keyboard;
  Platform platform;
};

TEST_F(KlavTest, ScrollLockGivesTheCyrillicLayout) {
  // Typed character -> code-page-866 character, the whole layout.
  const std::map<int, int> layout = {
      {34, 157},  {35, 58},   {36, 59},   {38, 46},   {39, 237},  {44, 161},  {46, 238},  {58, 134},  {59, 166},
      {60, 129},  {62, 158},  {64, 34},   {65, 148},  {66, 136},  {67, 145},  {68, 130},  {69, 147},  {70, 128},
      {71, 143},  {72, 144},  {73, 152},  {74, 142},  {75, 139},  {76, 132},  {77, 156},  {78, 146},  {79, 153},
      {80, 135},  {81, 137},  {82, 138},  {83, 155},  {84, 133},  {85, 131},  {86, 140},  {87, 150},  {88, 151},
      {89, 141},  {90, 159},  {91, 229},  {93, 234},  {94, 44},   {97, 228},  {98, 168},  {99, 225},  {100, 162},
      {101, 227}, {102, 160}, {103, 175}, {104, 224}, {105, 232}, {106, 174}, {107, 171}, {108, 164}, {109, 236},
      {110, 226}, {111, 233}, {112, 167}, {113, 169}, {114, 170}, {115, 235}, {116, 165}, {117, 163}, {118, 172},
      {119, 230}, {120, 231}, {121, 173}, {122, 239}, {123, 149}, {125, 154},
  };
  // A map silently drops a repeated key, so the count catches an entry typed twice in the table.
  ASSERT_EQ(layout.size(), 69u);
  for (int c = 0; c < 256; ++c) {
    const auto found = layout.find(c);
    // Characters outside the table must come through unchanged: 'f' (102) becomes 160, but '5'
    // stays 53.
    const int expected = found == layout.end() ? c : found->second;
    EXPECT_EQ(Typed(static_cast<std::uint8_t>(c), 0, kScrollLock), std::string(1, static_cast<char>(expected)))
        << "typed " << c;
    // Without Scroll Lock nothing is translated.
    EXPECT_EQ(Typed(static_cast<std::uint8_t>(c), 0, 0), std::string(1, static_cast<char>(c))) << "typed " << c;
  }
}

TEST_F(KlavTest, ExtendedKeysAreNeverTranslated) {
  // As plain characters these codes are F, H, P and f, which Scroll Lock would translate, and the
  // last would also be upper-cased. The leading zero byte has to prevent both.
  for (const int code : {70, 72, 80, 102}) {
    // The braces build a string of two characters; a literal would end at its zero byte.
    std::string key{'\0', static_cast<char>(code)};
    Filter(key, input_mode::kUpperCase, static_cast<std::int16_t>(kScrollLock | 0x80));
    EXPECT_EQ(key, (std::string{'\0', static_cast<char>(code)}));
  }
}

TEST_F(KlavTest, UpperCasingChangesOnlyLatinLetters) {
  const std::int16_t upper = input_mode::kUpperCase;
  EXPECT_EQ(Typed('f', upper, 0), "F");
  EXPECT_EQ(Typed('z', upper, 0), "Z");
  EXPECT_EQ(Typed('a', upper, 0), "A");
  EXPECT_EQ(Typed('5', upper, 0), "5");
  // This character follows 'z' directly, so it guards the upper end of the letter range.
  EXPECT_EQ(Typed('{', upper, 0), "{");
  // Shows that the layout comes first: 'f' becomes 0xA0, which is no Latin letter and is left
  // alone. Upper-casing first would have made it 'F' and then 0x80.
  EXPECT_EQ(Typed('f', upper, kScrollLock), "\xA0");  // the Cyrillic letter stays small
  EXPECT_EQ(Typed('F', upper, kScrollLock), "\x80");
  EXPECT_EQ(Typed(0xA0, upper, 0), "\xA0");
  EXPECT_EQ(Typed('f', 0, 0), "f");
}

TEST_F(KlavTest, ModeWithoutEventBitsMakesEverySampleAnEventAtOnce) {
  // None of these words has any of the low nine bits set, the ones that ask for events; -512 is
  // 0xFE00 as a 16-bit word.
  for (const std::int16_t mode : {std::int16_t{0}, std::int16_t{512}, std::int16_t{1024}, std::int16_t{1536}, std::int16_t{-512}}) {
    std::string key;
    EXPECT_EQ(Filter(key, mode, 0, kGraphics), -1) << mode;
  }
  // A graphics screen was given, where a sample without an event would wait, so an unread clock
  // proves that no wait was begun.
  EXPECT_EQ(clock.readings(), 0);
}

struct EventCase {
  const char* what;
  std::int16_t mode;
  std::string key;
  // Button bit 1 is the left button and bit 2 the right, so 3 means both are down.
  std::int16_t oldButtons, buttons, x, y;
  bool event;
};

TEST_F(KlavTest, EventTestsFollowTheModeWord) {
  const std::string none;
  const std::string plain = "a";
  const std::string extended{'\0', 72};
  // Bits 4 to 32 ask about a button's present state, and 64 and 128 about a change since the old
  // sample. So "right up" is an event with old buttons 0 and new 1, though the right button was
  // never down, while a button held through both samples is no change.
  const EventCase cases[] = {
      {"key, bit 0", 1, plain, 0, 0, 0, 0, true},
      {"key, bit 1 only", 2, plain, 0, 0, 0, 0, false},
      {"extended, bit 1", 2, extended, 0, 0, 0, 0, true},
      {"extended, bit 0 only: read and dropped", 1, extended, 0, 0, 0, 0, false},
      {"no key, key bits", 3, none, 0, 0, 0, 0, false},
      {"left down", 4, none, 0, 1, 0, 0, true},
      {"left down asked, right down", 4, none, 0, 2, 0, 0, false},
      {"right down", 8, none, 0, 2, 0, 0, true},
      {"right down asked, left down", 8, none, 0, 1, 0, 0, false},
      {"left up", 16, none, 1, 2, 0, 0, true},
      {"left up asked, left down", 16, none, 0, 1, 0, 0, false},
      {"right up", 32, none, 0, 1, 0, 0, true},
      {"right up asked, both down", 32, none, 3, 3, 0, 0, false},
      {"left changed", 64, none, 1, 0, 0, 0, true},
      {"left changed asked, left held", 64, none, 1, 1, 0, 0, false},
      {"left changed asked, right changed", 64, none, 0, 2, 0, 0, false},
      {"right changed", 128, none, 2, 0, 0, 0, true},
      {"right changed asked, right held", 128, none, 2, 3, 0, 0, false},
      {"moved in x", 256, none, 0, 0, 5, 0, true},
      {"moved in y", 256, none, 0, 0, 0, 7, true},
      {"moved asked, still", 256, none, 0, 0, 0, 0, false},
      {"moved, but only keys asked", 3, none, 0, 0, 5, 7, false},
      {"cells and upper-casing are not events", 3 | 512 | 1024, none, 0, 1, 5, 7, false},
  };
  for (const EventCase& c : cases) {
    // A copy, because the filter may alter the key and the table is constant.
    std::string key = c.key;
    EXPECT_EQ(Filter(key, c.mode, 0, kText, c.oldButtons, c.buttons, c.x, c.y), c.event ? -1 : 0) << c.what;
  }
}

TEST_F(KlavTest, EventsAreTestedAgainstTheEffectiveMode) {
  // The caller asked for the left button; without a mouse the effective
  // word has no mouse bits left, so a sample without a key is no event.
  std::string key;
  std::int16_t done = -1;
  // The caller's word is 5 and the effective one 1. Only bit 4 would accept the left button, so
  // the verdict shows which word was used. Filter cannot express this, as it passes one word for
  // both.
  const std::int16_t zero = 0, left = 1, caller = 4 | 1, effective = 1;
  FilterInputEvent(platform, zero, zero, zero, left, zero, zero, zero, caller, effective, kText, done, key);
  EXPECT_EQ(done, 0);
}

TEST_F(KlavTest, SampleWithoutEventWaitsATenthOnGraphicsScreensOnly) {
  std::string key;
  EXPECT_EQ(Filter(key, 1, 0, kText), 0);
  EXPECT_EQ(clock.readings(), 0);

  const double start = clock.Now();
  EXPECT_EQ(Filter(key, 1, 0, kGraphics), 0);
  const double waited = clock.Now() - start;
  EXPECT_GE(waited, 0.1);
  // The slack above a tenth leaves room for the steps of the fake clock.
  EXPECT_LE(waited, 0.12);

  // An event on a graphics screen does not wait.
  const long readings = clock.readings();
  key = "a";
  EXPECT_EQ(Filter(key, 1, 0, kGraphics), -1);
  EXPECT_EQ(clock.readings(), readings);
}

TEST_F(KlavTest, TenthWaitBridgesMidnight) {
  // A tenth after 86399.95 is 86400.05, which the clock shows as 0.05. A plain difference would be
  // about -86400 and the wait would not end when due.
  clock.Set(86399.95);
  std::string key;
  Filter(key, 1, 0, kGraphics);
  EXPECT_GE(clock.Now(), 0.05);
  EXPECT_LE(clock.Now(), 0.07);
}

TEST_F(KlavTest, TenthWaitEndsAsSoonAsAKeyArrives) {
  keyboard.Quiet(3).Type("x");
  const double start = clock.Now();
  std::string key;
  // The key that cuts the wait short is not part of this sample, so the verdict stays 0 and the
  // key is left in the queue for the next read.
  EXPECT_EQ(Filter(key, 1, 0, kGraphics), 0);
  EXPECT_LT(clock.Now() - start, 0.1);
  EXPECT_TRUE(keyboard.KeyWaiting());
}

TEST_F(KlavTest, PauseLastsLongerThanAskedAndIgnoresKeys) {
  keyboard.PressKey(27);
  const double start = clock.Now();
  const double two = 2.0;
  PauseSeconds(platform, two);
  const double end = clock.Now();
  // Strictly more than asked, and the waiting key does not shorten it, unlike the filter's tenth
  // wait.
  EXPECT_GT(end - start, 2.0);
  EXPECT_LT(end - start, 2.03);
  EXPECT_TRUE(keyboard.KeyWaiting());  // the key is still there
}

TEST_F(KlavTest, PauseAcrossMidnightStillLastsItsTime) {
  // Two seconds from here is 86401.5, shown as 1.5 after midnight.
  clock.Set(86399.5);
  const double two = 2.0;
  PauseSeconds(platform, two);
  EXPECT_GT(clock.Now(), 1.5);
  EXPECT_LT(clock.Now(), 1.53);
}

TEST_F(KlavTest, PauseOfZeroLastsUntilTheClockMovesOnce) {
  clock.SetStep(0.05);
  const double zero = 0.0;
  PauseSeconds(platform, zero);
  // One reading for the start and one that finds more than zero elapsed.
  EXPECT_EQ(clock.readings(), 2);
}

// A host that sleeps through every wait's hint whole and takes the time
// from nothing else: a wait that asks for too long a sleep ends late.
class SleepingClock final : public Clock {
 public:
  // Reading does not move the time, so a wait that never yields would loop for ever.
  double TimeOfDay() override { return static_cast<double>(hundredths_) / 100.0; }
  // Moves the time but is not counted as a hint, so a wait made of bare yields would fail the
  // check for one hint.
  void Yield() override { ++hundredths_; }
  void YieldFor(std::int64_t hundredths) override {
    EXPECT_GE(hundredths, 1) << "a hint of no time would spin";
    hundredths_ += hundredths;
    ++hints_;
  }
  std::int64_t hundredths() const { return hundredths_; }
  int hints() const { return hints_; }

 private:
  // Noon, at 360000 hundredths to the hour. This clock does not wrap at midnight, and the short
  // waits tested stay far from it.
  std::int64_t hundredths_ = 12 * 360000;
  int hints_ = 0;
};

struct HintCase {
  // Also becomes the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* what;
  double pause_seconds;  // negative: the filter's tenth wait on a graphics screen
  std::int64_t lasts;    // hundredths from the start to the end of the wait
};

// Has no fixture of its own, since each case needs the sleeping clock in place of the fake one.
class WaitHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(WaitHint, ASleepThroughTheWholeHintEndsTheWaitOnTime) {
  const HintCase& c = GetParam();
  SleepingClock clock;
  FakeKeyboard keyboard;
  Platform platform;
  platform.clock = &clock;
  platform.keyboard = &keyboard;
  const std::int64_t start = clock.hundredths();
  if (c.pause_seconds >= 0) {
    PauseSeconds(platform, c.pause_seconds);
  } else {
    std::string key;
    std::int16_t done = -1;
    const std::int16_t zero = 0, mode = 1, graphics = kGraphics;
    // Mode 1 asks for a plain key and the key is empty, so there is no event and the graphics
    // screen brings on the tenth wait.
    FilterInputEvent(platform, zero, zero, zero, zero, zero, zero, zero, mode, mode, graphics, done, key);
  }
  // A hint that is too long fails here; one that is too short needs a second sleep and fails the
  // count below.
  EXPECT_EQ(clock.hundredths() - start, c.lasts);
  EXPECT_EQ(clock.hints(), 1) << "one sleep is enough";
}

// A pause ends at the first whole hundredth beyond the time asked: 25 gives 26, 30.4 gives 31 and
// 0 gives 1. The filter's wait ends on reaching its tenth, so it lasts exactly 10.
INSTANTIATE_TEST_SUITE_P(All, WaitHint,
                         ::testing::Values(HintCase{"pause_of_a_quarter", 0.25, 26},
                                           HintCase{"pause_of_a_fraction_of_a_hundredth", 0.304, 31},
                                           HintCase{"pause_of_nothing", 0.0, 1},
                                           HintCase{"tenth_wait_of_the_filter", -1, 10}),
                         [](const ::testing::TestParamInfo<HintCase>& param) { return param.param.what; });

}  // namespace
}  // namespace pagima
