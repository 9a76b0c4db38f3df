// The window's key, modifier and mouse mapping, the dropped-file text and
// the square waves, on SDL events built here: no window is needed.
#include "platform/hosts/sdl_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/devices/mouse_driver.h"
#include "platform/devices/video.h"
#include "drive_fixture.h"
#include "platform/cp866.h"
#include "platform/dos/dos_drive.h"
#include "platform/hosts/sdl_sound.h"

namespace pagima {
namespace {

// GoogleTest accepts only ASCII letters, digits and underscores in a parameter's name, so every
// other character becomes an underscore: "Ctrl Enter" gives Ctrl_Enter. Names must also be unique
// within a suite, so two cases may not differ in punctuation or spaces alone.
std::string CaseName(const char* what) {
  std::string name;
  // The cast matters because std::isalnum is undefined for a negative char other than EOF.
  for (const char* c = what; *c != '\0'; ++c) name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
  return name;
}

// Fields not set here stay zero through the value initialisation, so a mapping under test sees
// just the key symbol and the modifiers.
SDL_KeyboardEvent KeyDown(SDL_Keycode key, std::uint16_t modifiers) {
  SDL_KeyboardEvent event{};
  event.type = SDL_KEYDOWN;
  event.state = SDL_PRESSED;
  event.keysym.sym = key;
  event.keysym.mod = modifiers;
  return event;
}

// One keystroke and what it must become. `character` and `scan` count only when `action` is kKey;
// in the other rows their zeros are fillers. A kKey row with character 0 is a key known by its
// scan code alone, such as Home.
struct KeyCase {
  const char* what;
  SDL_Keycode key;
  std::uint16_t modifiers;
  KeyAction action;
  std::uint8_t character;
  std::uint8_t scan;
};

class KeyMapping : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyMapping, HostKeyBecomesItsPcKeystroke) {
  const KeyCase& c = GetParam();
  const KeyPress press = MapKeyDown(KeyDown(c.key, c.modifiers));
  EXPECT_EQ(press.action, c.action);
  // For the other actions the contents of `press.key` are left unchecked.
  if (c.action == KeyAction::kKey) {
    EXPECT_EQ(press.key.character, c.character);
    EXPECT_EQ(press.key.scan, c.scan);
  }
}

constexpr std::uint16_t kNum = KMOD_NUM;
constexpr std::uint16_t kCtrl = KMOD_LCTRL;

// The keypad rows depend on Num Lock: without it keypad 7 is Home, with it the key gives kNone,
// because the digit arrives as a text event instead. A plain letter gives kNone for the same
// reason; mapping it here too would type it twice. Ctrl changes the scan code of the keys that
// have a Ctrl form (Left goes from 75 to 115), while Ctrl Up keeps 72.
INSTANTIATE_TEST_SUITE_P(
    All, KeyMapping,
    ::testing::Values(
        KeyCase{"Enter", SDLK_RETURN, 0, KeyAction::kKey, 13, 0x1C},
        KeyCase{"keypad Enter", SDLK_KP_ENTER, kNum, KeyAction::kKey, 13, 0x1C},
        KeyCase{"Ctrl Enter", SDLK_RETURN, kCtrl, KeyAction::kKey, 10, 0x1C},
        KeyCase{"right Ctrl Enter", SDLK_RETURN, KMOD_RCTRL, KeyAction::kKey, 10, 0x1C},
        KeyCase{"Esc", SDLK_ESCAPE, 0, KeyAction::kKey, 27, 0x01},
        KeyCase{"Backspace", SDLK_BACKSPACE, 0, KeyAction::kKey, 8, 0x0E},
        KeyCase{"Tab", SDLK_TAB, 0, KeyAction::kKey, 9, 0x0F},
        KeyCase{"Home", SDLK_HOME, 0, KeyAction::kKey, 0, 71},
        KeyCase{"Up", SDLK_UP, 0, KeyAction::kKey, 0, 72},
        KeyCase{"PgUp", SDLK_PAGEUP, 0, KeyAction::kKey, 0, 73},
        KeyCase{"Left", SDLK_LEFT, 0, KeyAction::kKey, 0, 75},
        KeyCase{"Right", SDLK_RIGHT, 0, KeyAction::kKey, 0, 77},
        KeyCase{"End", SDLK_END, 0, KeyAction::kKey, 0, 79},
        KeyCase{"Down", SDLK_DOWN, 0, KeyAction::kKey, 0, 80},
        KeyCase{"PgDn", SDLK_PAGEDOWN, 0, KeyAction::kKey, 0, 81},
        KeyCase{"Del", SDLK_DELETE, 0, KeyAction::kKey, 0, 83},
        KeyCase{"Ctrl Left", SDLK_LEFT, kCtrl, KeyAction::kKey, 0, 115},
        KeyCase{"Ctrl Right", SDLK_RIGHT, kCtrl, KeyAction::kKey, 0, 116},
        KeyCase{"Ctrl End", SDLK_END, kCtrl, KeyAction::kKey, 0, 117},
        KeyCase{"Ctrl PgDn", SDLK_PAGEDOWN, kCtrl, KeyAction::kKey, 0, 118},
        KeyCase{"Ctrl Home", SDLK_HOME, kCtrl, KeyAction::kKey, 0, 119},
        KeyCase{"Ctrl PgUp", SDLK_PAGEUP, kCtrl, KeyAction::kKey, 0, 132},
        KeyCase{"Ctrl Up stays Up", SDLK_UP, kCtrl, KeyAction::kKey, 0, 72},
        KeyCase{"keypad 7 without Num Lock is Home", SDLK_KP_7, 0, KeyAction::kKey, 0, 71},
        KeyCase{"keypad 3 without Num Lock is PgDn", SDLK_KP_3, 0, KeyAction::kKey, 0, 81},
        KeyCase{"keypad period without Num Lock is Del", SDLK_KP_PERIOD, 0, KeyAction::kKey, 0, 83},
        KeyCase{"Ctrl keypad 1 without Num Lock is Ctrl End", SDLK_KP_1, kCtrl, KeyAction::kKey, 0, 117},
        KeyCase{"keypad 7 with Num Lock types text", SDLK_KP_7, kNum, KeyAction::kNone, 0, 0},
        KeyCase{"Ins", SDLK_INSERT, 0, KeyAction::kInsert, 0, 0},
        KeyCase{"keypad 0 without Num Lock is Ins", SDLK_KP_0, 0, KeyAction::kInsert, 0, 0},
        KeyCase{"Scroll Lock", SDLK_SCROLLLOCK, 0, KeyAction::kScrollLock, 0, 0},
        KeyCase{"F12 stands for Scroll Lock", SDLK_F12, 0, KeyAction::kScrollLock, 0, 0},
        KeyCase{"F11", SDLK_F11, 0, KeyAction::kFullScreen, 0, 0},
        KeyCase{"Alt Enter", SDLK_RETURN, KMOD_LALT, KeyAction::kFullScreen, 0, 0},
        KeyCase{"Print Screen", SDLK_PRINTSCREEN, 0, KeyAction::kScreenshot, 0, 0},
        KeyCase{"a letter types text", SDLK_a, 0, KeyAction::kNone, 0, 0},
        KeyCase{"F1 means nothing", SDLK_F1, 0, KeyAction::kNone, 0, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return CaseName(param.param.what); });

SDL_TextInputEvent Text(const char* utf8) {
  SDL_TextInputEvent event{};
  event.type = SDL_TEXTINPUT;
  // Copying at most one byte less than the array leaves its last byte zero from the
  // initialisation, so the text is terminated even when strncpy fills its whole count. Longer text
  // would be cut, perhaps inside a UTF-8 sequence.
  std::strncpy(event.text, utf8, sizeof event.text - 1);
  return event;
}

TEST(TextMapping, TypedTextArrivesInCp866) {
  EXPECT_EQ(MapTextInput(Text("a")), "a");
  EXPECT_EQ(MapTextInput(Text("*.txt")), "*.txt");
  // The Russian layout: ф is CP866 E4, Ё is F0, п is AF.
  EXPECT_EQ(MapTextInput(Text("ф")), "\xE4");
  EXPECT_EQ(MapTextInput(Text("Ё")), "\xF0");
  EXPECT_EQ(MapTextInput(Text("п")), "\xAF");
  // A character CP866 lacks is left out; the rest of the text stays.
  EXPECT_EQ(MapTextInput(Text("€x")), "x");
  // FF cannot begin a UTF-8 sequence. It alone is dropped, and reading goes on at the next byte,
  // so the y survives.
  EXPECT_EQ(MapTextInput(Text("\xFFy")), "y");
}

TEST(ModifierMapping, HostModifiersSetTheHeldShiftBits) {
  EXPECT_EQ(HeldShiftFlags(0), 0);
  EXPECT_EQ(HeldShiftFlags(KMOD_LSHIFT), shift_flag::kLeftShift);
  EXPECT_EQ(HeldShiftFlags(KMOD_RSHIFT), shift_flag::kRightShift);
  EXPECT_EQ(HeldShiftFlags(KMOD_RCTRL), shift_flag::kCtrl);
  EXPECT_EQ(HeldShiftFlags(KMOD_LALT | KMOD_CAPS), shift_flag::kAlt | shift_flag::kCapsLock);
  EXPECT_EQ(HeldShiftFlags(KMOD_NUM), shift_flag::kNumLock);
  // The PC keyboard's own toggles are never set from the host.
  EXPECT_EQ(HeldShiftFlags(0xFFFF) & (shift_flag::kInsert | shift_flag::kScrollLock), 0);
  // With every host modifier bit set, the result must equal kHostShiftFlags exactly. A flag added
  // to the mapping therefore has to be added to that mask too, and the other way round.
  EXPECT_EQ(HeldShiftFlags(0xFFFF), kHostShiftFlags);
}

TEST(MouseMapping, LeftAndRightButtonsAreReported) {
  EXPECT_EQ(MapButtons(0), 0);
  EXPECT_EQ(MapButtons(SDL_BUTTON_LMASK), mouse_button::kLeft);
  EXPECT_EQ(MapButtons(SDL_BUTTON_RMASK), mouse_button::kRight);
  // The middle button is held as well but adds no bit to the result.
  EXPECT_EQ(MapButtons(SDL_BUTTON_LMASK | SDL_BUTTON_RMASK | SDL_BUTTON_MMASK),
            mouse_button::kLeft | mouse_button::kRight);
}

// `expected` lists the left and top edge in window pixels, the scale, then the picture's size
// before scaling.
struct FitCase {
  const char* what;
  int window_width;
  int window_height;
  int picture_width;
  int picture_height;
  Viewport expected;
};

class PictureFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(PictureFit, WholeScaleCentredOnBlack) {
  const FitCase& c = GetParam();
  EXPECT_EQ(FitPicture(c.window_width, c.window_height, c.picture_width, c.picture_height), c.expected);
}

// The scale is the largest whole number that fits both ways, but at least 1, and the space left
// over is halved. For 1919 x 1440 the width allows 2 and the height 3, so 2 is taken: (1919 -
// 1280) / 2 gives 319 and (1440 - 960) / 2 gives 240. A 600 x 400 window still gets scale 1, so
// the edges go negative, (600 - 640) / 2 = -20, and the picture is cropped evenly on both sides.
INSTANTIATE_TEST_SUITE_P(
    All, PictureFit,
    ::testing::Values(FitCase{"exact graphics screen", 640, 480, 640, 480, {0, 0, 1, 640, 480}},
                      FitCase{"text screen in a graphics sized window", 640, 480, 640, 400, {0, 40, 1, 640, 400}},
                      FitCase{"double size", 1280, 960, 640, 480, {0, 0, 2, 640, 480}},
                      FitCase{"wide window keeps the aspect", 2000, 960, 640, 480, {360, 0, 2, 640, 480}},
                      FitCase{"just short of triple", 1919, 1440, 640, 480, {319, 240, 2, 640, 480}},
                      FitCase{"smaller than the picture", 600, 400, 640, 480, {-20, -40, 1, 640, 480}}),
    [](const ::testing::TestParamInfo<FitCase>& param) { return CaseName(param.param.what); });

// The cases at width 1280 pin the limits: double size needs all 1280 columns, and 960 lines plus
// 40 for the title bar, so 1000 lines give 2 and 999 give 1. At 2560 x 1400 the width would allow
// 4, but three times 480 is already 1440 lines, so the height holds it to 2. A desktop smaller
// than the picture still gets 1.
TEST(PictureFit, DefaultScaleFitsTheDesktop) {
  EXPECT_EQ(DefaultScale(1920, 1040), 2);
  EXPECT_EQ(DefaultScale(3840, 2100), 4);
  EXPECT_EQ(DefaultScale(1280, 1024), 2);  // the whole width, and a title bar above 960 lines
  EXPECT_EQ(DefaultScale(1280, 1000), 2);
  EXPECT_EQ(DefaultScale(1280, 999), 1);   // no room for the title bar
  EXPECT_EQ(DefaultScale(1279, 1024), 1);
  EXPECT_EQ(DefaultScale(2560, 1400), 2);
  EXPECT_EQ(DefaultScale(2560, 1600), 3);
  EXPECT_EQ(DefaultScale(800, 600), 1);
  EXPECT_EQ(DefaultScale(320, 240), 1);
}

// `window` is in window pixels and `driver` in the mouse driver's units, which differ from screen
// pixels in some modes. The text rows give a screen of 0 x 0 and still expect real positions, so
// the mapping must not depend on the screen size there.
struct PointerCase {
  const char* what;
  std::uint8_t mode;
  int screen_width;
  int screen_height;
  Viewport viewport;
  Point window;
  Point driver;
};

class PointerMapping : public ::testing::TestWithParam<PointerCase> {};

// Both steps are checked as one: the first takes off the viewport's offset and scale, the second
// turns picture pixels into driver units. The table shows the clamped end result, not which step
// clamps.
TEST_P(PointerMapping, WindowPointBecomesADriverPosition) {
  const PointerCase& c = GetParam();
  const Point picture = WindowToPicture(c.viewport, c.window.x, c.window.y);
  EXPECT_EQ(PictureToDriver(c.mode, c.screen_width, c.screen_height, c.viewport, picture), c.driver);
}

constexpr Viewport kGraphicsAtTwo{0, 0, 2, 640, 480};
// 400 lines doubled take 800 of the window's 960, which leaves 80 above and 80 below.
constexpr Viewport kTextAtTwoCentred{0, 80, 2, 640, 400};  // 1280 x 960 window

// Text has 400 picture lines but 200 driver lines, so y is halved once more. Window point (33,
// 950) gives x 33 / 2 = 16 and y (950 - 80) / 2 = 435, which is held to the last line, 399, and
// halved to 199. Cells are 8 units each way and counted from 0, so (24, 16) is cell 3 of row 2. In
// the 320 x 200 mode x still runs over 640 units, so the middle of the picture is 320, not 160.
INSTANTIATE_TEST_SUITE_P(
    All, PointerMapping,
    ::testing::Values(
        PointerCase{"graphics top left", video_mode::kGraphics640x480, 640, 480, kGraphicsAtTwo, {0, 0}, {0, 0}},
        PointerCase{"graphics scaled", video_mode::kGraphics640x480, 640, 480, kGraphicsAtTwo, {301, 199}, {150, 99}},
        PointerCase{"graphics bottom right", video_mode::kGraphics640x480, 640, 480, kGraphicsAtTwo, {1279, 959},
                    {639, 479}},
        PointerCase{"graphics beyond the right edge", video_mode::kGraphics640x480Mono, 640, 480, kGraphicsAtTwo,
                    {5000, 20}, {639, 10}},
        PointerCase{"text above the picture clamps to row 0", video_mode::kText80x25, 0, 0, kTextAtTwoCentred,
                    {33, 10}, {16, 0}},
        PointerCase{"text below the picture clamps to the last line", video_mode::kText80x25, 0, 0,
                    kTextAtTwoCentred, {33, 950}, {16, 199}},
        PointerCase{"text cell 3 of row 2", video_mode::kText80x25, 0, 0, kTextAtTwoCentred, {48, 80 + 64}, {24, 16}},
        PointerCase{"low resolution counts driver units", video_mode::kGraphics320x200, 320, 200, kTextAtTwoCentred,
                    {640, 80 + 400}, {320, 100}},
        PointerCase{"left of the picture clamps to column 0", video_mode::kGraphics640x480, 640, 480,
                    Viewport{100, 0, 1, 640, 480}, {-7, 5}, {0, 5}}),
    [](const ::testing::TestParamInfo<PointerCase>& param) { return CaseName(param.param.what); });

// A dropped file types the DOS path the drive gives it, the way a host
// path on the command line is taken.
TEST(DroppedFile, TypesTheDosPathOfItsHostPath) {
  TempTree tree;
  tree.MakeFile("work/letter.txt");
  tree.MakeFile("work/Long letter name.txt");
  tree.MakeFile("work/письмо.txt");
  VirtualDrive drive(tree.Root(), tree.Path("work"));
  EXPECT_EQ(DroppedPathText(&drive, tree.Path("work/letter.txt")), "C:\\WORK\\LETTER.TXT");
  // The name does not fit 8.3, so the space goes, six letters stay and ~1 is added.
  EXPECT_EQ(DroppedPathText(&drive, tree.Path("work/Long letter name.txt")), "C:\\WORK\\LONGLE~1.TXT");
  // Cyrillic letters are written in Latin ones, the soft sign as nothing. PISMO would fit in eight
  // letters, yet it still gets ~1 because it is not the file's real name.
  EXPECT_EQ(DroppedPathText(&drive, tree.Path("work/письмо.txt")), "C:\\WORK\\PISMO~1.TXT");
  // Nothing is typed for what the drive cannot reach.
  EXPECT_EQ(DroppedPathText(&drive, tree.Path("work/gone.txt")), "");
  EXPECT_EQ(DroppedPathText(nullptr, tree.Path("work/letter.txt")), "");
}

// Rising edges of a square wave: one per period.
int RisingEdges(const std::vector<std::int16_t>& samples) {
  int edges = 0;
  // Starting at 1 gives each sample a predecessor and makes an empty vector count 0. A wave that
  // begins high has no edge for its first period, so n whole periods count n - 1, which is why the
  // tests below allow a difference of 1.
  for (std::size_t i = 1; i < samples.size(); ++i) edges += samples[i - 1] < 0 && samples[i] > 0 ? 1 : 0;
  return edges;
}

TEST(SquareWave, HasTheFrequencyAndLengthAsked) {
  // 999 Hz does not divide the sample rate evenly: a period is about 44.14 samples. A wave built
  // from periods rounded to 44 samples would show about 1002 edges and fail, so the phase must not
  // drift.
  const std::vector<std::int16_t> tone = SquareWave(999, 1.0, kSampleRate);
  ASSERT_EQ(tone.size(), static_cast<std::size_t>(kSampleRate));
  EXPECT_EQ(tone.front(), kSquareAmplitude);
  EXPECT_NEAR(RisingEdges(tone), 999, 1);
  EXPECT_NEAR(RisingEdges(SquareWave(9999, 0.5, kSampleRate)), 5000, 1);
  // A clock tick of 440 Hz: about 24 periods.
  const std::vector<std::int16_t> tick = SquareWave(440, 1 / 18.2, kSampleRate);
  // 44100 / 18.2 is about 2423.08, and the part of a sample is dropped.
  EXPECT_EQ(tick.size(), 2423u);
  EXPECT_NEAR(RisingEdges(tick), 24, 1);
}

TEST(SquareWave, FrequenciesTheRateCannotCarryAreSilent) {
  // Zero, a negative frequency and one equal to the sample rate, which leaves one sample a period
  // where a square wave needs at least two.
  for (const int frequency : {0, -5, kSampleRate}) {
    const std::vector<std::int16_t> samples = SquareWave(frequency, 0.1, kSampleRate);
    // Silence keeps its full length, 0.1 s or 4410 samples, so a sound that cannot be played still
    // takes its time.
    EXPECT_EQ(samples.size(), 4410u) << frequency;
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), 4410) << frequency;
  }
  EXPECT_TRUE(SquareWave(440, 0.0, kSampleRate).empty());
  // A negative length must give no samples, not a huge count from its conversion to an unsigned
  // size.
  EXPECT_TRUE(SquareWave(440, -1.0, kSampleRate).empty());
}

}  // namespace
}  // namespace pagima
