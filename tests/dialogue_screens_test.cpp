// The title screen, the help panel and the chooser's messages, read back
// from the virtual adapter.
#include "app/dialogue_screens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/fatal_error.h"
#include "dialogue_rig.h"
#include "doubles/fake_memory.h"
#include "platform/devices/video.h"
#include "platform/dos/memory.h"

namespace pagima::testing {
namespace {

// Colour numbers as GetPixel returns them and as TextShows takes them, foreground before
// background.
constexpr int kBlue = 1, kRed = 4, kLightCyan = 11, kYellow = 14, kBlack = 0;

// Calls the screen functions directly, without RunProgram. Only memory, video, mouse, clock and
// sound are wired up here, so a screen that starts to use another device needs it added in this
// constructor.
struct ScreensTest : ::testing::Test {
  ScreensTest() : display(false) {
    platform.memory = &memory;
    platform.video = &display.vga();
    platform.mouse = &display.mouse();
    platform.clock = &clock;
    platform.sound = &sound;
  }
  // Stops at the first pixel of another colour. It compares pixels rather than cells, so even a
  // remnant of a single glyph dot makes it false.
  bool AllPixels(int width, int height, int colour) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (display.vga().GetPixel(x, y) != colour) return false;
      }
    }
    return true;
  }
  // For the tests that set the graphics mode themselves. The title test doesn't call it, because
  // there the loaded font is one of the results checked.
  void LoadFont() {
    std::int16_t status = 0;
    LoadScreenFont(platform, state.Font, "", 0, font_mode::kLoad16, status);
  }

  // The platform holds plain pointers to these members, so they have to live as long as it is
  // used.
  HeadlessDisplay display;
  FakeMemory memory;
  WatchedClock clock;
  WatchedSound sound;
  Platform platform;
  ProgramState state;
};

TEST(TitleColumn, CentresWithTheHalfLengthTruncated) {
  struct Case {
    std::size_t length;
    int column;
  };
  // The column is 20 minus half the length, rounded down: 33 gives 20 - 16 = 4, and 14 gives 20 -
  // 7 = 13. Odd and even lengths both stand here because only the odd ones show the rounding.
  for (const Case& c : {Case{33, 4}, Case{37, 2}, Case{14, 13}, Case{1, 20}, Case{39, 1}}) {
    EXPECT_EQ(TitleColumn(std::string(c.length, 'x')), c.column) << c.length;
  }
}

TEST_F(ScreensTest, TitleShowsItsLinesAndEmblemForTwoSecondsThenWipesThem) {
  // Read before the hook is set, so this reading doesn't count as the look at the title.
  const double start = clock.TimeOfDay();
  bool looked = false;
  clock.on_reading = [&] {
    // The first reading is the start of the pause.
    if (looked) return;
    // Set before the checks, so that later readings, including the one after the title returns,
    // skip them.
    looked = true;
    EXPECT_EQ(display.vga().GetMode(), video_mode::kGraphics320x200);
    EXPECT_EQ(display.vga().GetPixel(319, 199), kYellow);
    EXPECT_TRUE(TextShows(display.vga(), 1, 13, " `PAGIMA.EXE` ", kBlue, kYellow));
    EXPECT_TRUE(TextShows(display.vga(), 2, 4, Cp866(" Преобразование текстового файла "), kBlue, kYellow));
    EXPECT_TRUE(TextShows(display.vga(), 3, 2, Cp866(" в формате `txt` в изображение `pcx` "), kBlue, kYellow));
    // The credit line and the place with the release date, centred too.
    const std::string credit = Cp866(" Разработал коллектив PAGIMA ");
    // Converted before TitleColumn measures it: CP866 has one byte per character, while Cyrillic
    // letters in UTF-8 take two and would shift the column to the left.
    const std::string place = Cp866(" Линукс, 05/07/00, 02:00:00 ");
    EXPECT_TRUE(TextShows(display.vga(), 4, TitleColumn(credit), credit, kBlue, kYellow));
    EXPECT_TRUE(TextShows(display.vga(), 5, TitleColumn(place), place, kBlue, kYellow));
    for (int row = 1; row <= kEmblemRows; ++row) {
      // Row 1 of the emblem stands on screen row 6, below the five lines of text. Its nine
      // characters are centred by the same rule, 20 - 4 = 16, with the colours of the text
      // swapped.
      EXPECT_TRUE(TextShows(display.vga(), 5 + row, 16, std::string(EmblemRow(row)), kYellow, kBlue)) << row;
    }
    std::string error;
    std::filesystem::create_directories(PAGIMA_ARTEFACT_DIR);
    EXPECT_TRUE(display.SavePng(std::string(PAGIMA_ARTEFACT_DIR) + "/title.png", error)) << error;
    ExpectDocsPicture(display.Render(), "dialogue-title.png");
  };
  ShowTitleScreen(platform, state);
  // Checked before the clock is read again, since that reading would itself run a hook that had
  // not fired yet.
  EXPECT_TRUE(looked);
  EXPECT_GE(clock.TimeOfDay() - start, 2.0);
  EXPECT_TRUE(AllPixels(320, 200, kYellow));  // texts and emblem wiped
  EXPECT_EQ(state.Font.GlyphStride, 8);       // the 16-row font is loaded
  // The title also leaves the emblem's ninth row in the code page names, so code that needs names
  // there has to fill them in after the title.
  EXPECT_EQ(state.CodePageNames[9], std::string(EmblemRow(9)));
}

TEST_F(ScreensTest, EmblemIsADesignOfDoubleLineBoxPieces) {
  const std::set<unsigned char> double_lines = {0xB9, 0xBA, 0xBB, 0xBC, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE};
  std::set<unsigned char> used;
  for (int row = 1; row <= kEmblemRows; ++row) {
    ASSERT_EQ(EmblemRow(row).size(), 9u) << row;
    for (const char c : EmblemRow(row)) {
      EXPECT_TRUE(double_lines.count(static_cast<unsigned char>(c))) << row;
      used.insert(static_cast<unsigned char>(c));
    }
  }
  EXPECT_GE(used.size(), 5u);  // a drawing, not one piece repeated
}

TEST_F(ScreensTest, FontThatCannotBeLoadedEndsWithOutOfMemory) {
  memory.general = 0;
  memory.string = 0;
  try {
    ShowTitleScreen(platform, state);
    // Reached only when the title returns normally; without it a missing exception would let the
    // test pass.
    ADD_FAILURE() << "no failure raised";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Number(), failure::kOutOfMemory);
    EXPECT_STREQ(FatalMessage(e.Number()), "Out of memory");
  }
}

TEST_F(ScreensTest, HelpPanelIsAFrameWithTwentyFourLines) {
  display.vga().SetMode(video_mode::kGraphics640x480);
  LoadFont();
  ReadHelpLines(state);
  ShowHelpPanel(platform, state);
  Video& video = display.vga();
  // The four corners, then one point inside the top edge and one inside the left edge. The black
  // pixels checked next lie just outside and just inside the upper left corner.
  for (const auto& [x, y] : {std::pair{3, 133}, std::pair{635, 133}, std::pair{3, 478}, std::pair{635, 478},
                             std::pair{300, 133}, std::pair{3, 300}}) {
    EXPECT_EQ(video.GetPixel(x, y), kLightCyan) << x << "," << y;
  }
  EXPECT_EQ(video.GetPixel(2, 133), kBlack);
  EXPECT_EQ(video.GetPixel(4, 134), kBlack);  // not filled
  for (int line = 1; line <= kHelpLineCount; ++line) {
    EXPECT_TRUE(TextShows(video, 10 + line, 2, std::string(HelpLine(line)), kLightCyan, kBlack)) << line;
  }
  // The loop compares the screen with HelpLine itself and can't notice a changed text, so the
  // first and last lines are also pinned literally.
  EXPECT_EQ(HelpLine(1), Cp866("     (Для вывода параметров командной строки запустите программу `pagima /?`)"));
  EXPECT_EQ(HelpLine(24), Cp866("мыши, когда ее курсор находится НЕ в крайне правой позиции."));
  // Line 20 carries the character of code 23 between its parentheses.
  EXPECT_EQ(HelpLine(20).substr(0, 10), Cp866("стрелки(") + "\x17)");
}

TEST_F(ScreensTest, ChooserErrorsShowTheirMessageOnRow4) {
  struct Case {
    std::int16_t status;
    const char* message;  // empty: none shown
  };
  const Case cases[] = {
      {1, "нет пути или доступа"},
      {2, "недопустимые атрибуты"},
      {3, "недопустимое имя файла или каталога"},
      {4, "ошибка памяти"},
      {5, "ошибка памяти"},
      {-1, ""},
      {0, ""},
      {6, ""},
  };
  display.vga().SetMode(video_mode::kGraphics640x480);
  LoadFont();
  for (const Case& c : cases) {
    const std::string message = Cp866(c.message);
    bool shown = false;
    sound.beeps = 0;
    // The message is gone when ShowChooserError returns, so the beep is the moment to look. The
    // hook refers to this pass's message and is therefore set anew for each case.
    sound.on_beep = [&] { shown = TextShows(display.vga(), 4, 2, message, kYellow, kRed); };
    state.ChooserStatus = c.status;
    // A stale text shows that statuses without a message empty the field instead of leaving it as
    // it was.
    state.MessageText = "left over";
    ShowChooserError(platform, state);
    EXPECT_EQ(state.MessageText, message) << c.status;
    EXPECT_EQ(sound.beeps, message.empty() ? 0 : 1) << c.status;
    EXPECT_EQ(shown, !message.empty()) << c.status;
    EXPECT_TRUE(TextShows(display.vga(), 4, 1, std::string(70, ' '), kBlack, kBlack)) << c.status;  // wiped
  }
}

TEST_F(ScreensTest, MessageWiderThanTheRowKeepsBothEnds) {
  display.vga().SetMode(video_mode::kGraphics640x480);
  LoadFont();
  // The name has 3 + 60 + 1 + 20 + 10 = 94 characters, and the words around it bring the message
  // to 109.
  const std::string name = "C:\\" + std::string(60, 'D') + "\\" + std::string(20, 'E') + "\\empty.txt";
  state.MessageText = Cp866("Файл `") + name + Cp866("` пустой!");
  const std::string shown = FitMessage(state.MessageText);
  // A message starts in column 2, so 79 characters end exactly in column 80. The first and last
  // ten survive and the dots mark the cut.
  EXPECT_EQ(shown.size(), 79u);
  EXPECT_EQ(shown.substr(0, 10), state.MessageText.substr(0, 10));
  EXPECT_EQ(shown.substr(69), state.MessageText.substr(state.MessageText.size() - 10));
  EXPECT_NE(shown.find("..."), std::string::npos);
  EXPECT_EQ(FitMessage("short"), "short");

  bool shown_on_screen = false;
  sound.on_beep = [&] { shown_on_screen = TextShows(display.vga(), 4, 2, shown, kYellow, kRed); };
  // The state still holds all 109 characters, so the function has to shorten the message itself.
  ShowDialogueMessage(platform, state);
  EXPECT_TRUE(shown_on_screen);
  EXPECT_TRUE(TextShows(display.vga(), 4, 1, std::string(80, ' '), kBlack, kBlack));  // wiped to the end
}

}  // namespace
}  // namespace pagima::testing
