// The dialogue over a deep tree of Cyrillic directories: from every screen
// Esc and Return lead out, and the viewer offers the picture in a form its
// query line can hold.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "dialogue_rig.h"
#include "platform/devices/video.h"

namespace pagima::testing {
namespace {

constexpr int kWhite = 15, kBlack = 0, kDarkGrey = 8, kLightCyan = 11, kYellow = 14, kRed = 4;

// Directories below C:\WORK, one inside the other; each holds only the
// next, the last the text.
const char* const kLevels[] = {"Документы", "Письма 2026", "Очень длинное имя", "Ещё уровень",
                               "Пятый",     "Шестой",      "Седьмой"};
constexpr int kDeepest = static_cast<int>(std::size(kLevels));
// With five levels the picture's DOS path is longer than the query line,
// though not its path relative to C:\WORK; with seven both are.
constexpr int kRelativeFits = 5;

class DeepTreeTest : public DialogueTest {
 public:
  // What the screens of the table below reach for.
  using DialogueTest::display;
  using DialogueTest::keyboard;
  using DialogueTest::TextShows;

  // The text "отчёт за май.txt" at `depth` levels below C:\WORK.
  void MakeTree(int depth) {
    std::string path = "work";
    for (int level = 0; level < depth; ++level) path += std::string("/") + kLevels[level];
    tree.MakeFile(path + "/отчёт за май.txt", "report\r\n");
  }
  // The letter of the directory or file below "." and ".." in a menu of
  // one subdirectory or one file, `times` times.
  void WalkDown(int times) {
    for (int i = 0; i < times; ++i) keyboard.Type("C");
  }
  // From the conversion prompt to the code-page menu of the deep text.
  void ChooseText(int depth) {
    keyboard.Type("\r");  // "*.txt" in C:\WORK
    WalkDown(depth + 1);
  }
  // On to the viewer's prompt: DOS-866 and the conversion.
  void Convert(int depth) {
    ChooseText(depth);
    keyboard.Type("A");
  }
  // Esc as often as a screen needs, then Return: enough rounds to leave
  // from any screen of the dialogue.
  void EscapeAndReturn() {
    constexpr int kRounds = 4;
    for (int i = 0; i < kRounds; ++i) keyboard.Type("\x1b\x1b\r");
  }
  bool MenuShown() { return !RowText(display.vga(), 1, 68, 12).empty(); }
  // The query line without the editor's cursor after its text.
  std::string QueryLine() {
    std::string line = RowText(display.vga(), 3, 1, 63);
    if (line.ends_with(kCursorCell)) line.pop_back();
    return line;
  }
  static constexpr char kCursorCell = '?';  // how a cell with the blinking cursor reads back
};

// A screen of the dialogue: how it is reached from the start and how a test
// sees that it is up.
struct Screen {
  const char* name;
  void (*reach)(DeepTreeTest&);
  bool (*shown)(DeepTreeTest&);
};

const Screen kScreens[] = {
    {"conversion prompt", [](DeepTreeTest&) {},
     [](DeepTreeTest& t) { return t.TextShows(3, 1, "*.txt", kDarkGrey, kLightCyan); }},
    {"file menu", [](DeepTreeTest& t) { t.keyboard.Type("\r"); }, [](DeepTreeTest& t) { return t.MenuShown(); }},
    {"file menu at the deepest level",
     [](DeepTreeTest& t) {
       t.keyboard.Type("\r");
       t.WalkDown(kDeepest);
     },
     [](DeepTreeTest& t) { return t.MenuShown() && RowText(t.display.vga(), 3, 1, 63).ends_with("SEDMOY~1\\*.txt"); }},
    {"code-page menu", [](DeepTreeTest& t) { t.ChooseText(kDeepest); },
     [](DeepTreeTest& t) { return RowText(t.display.vga(), 5, 15, 8) == "DOS-866"; }},
    {"viewer prompt", [](DeepTreeTest& t) { t.Convert(kDeepest); },
     [](DeepTreeTest& t) {
       return t.TextShows(1, 1, Cp866("Укажите файл"), kWhite, kBlack) && t.QueryLine().empty() && !t.MenuShown();
     }},
    {"viewer menu",
     [](DeepTreeTest& t) {
       t.Convert(kDeepest);
       t.keyboard.Type("*.pcx\r");
     },
     [](DeepTreeTest& t) { return t.MenuShown(); }},
    {"picture view",
     [](DeepTreeTest& t) {
       t.Convert(kDeepest);
       t.keyboard.Type("*.pcx\r");
       t.WalkDown(kDeepest + 1);
     },
     [](DeepTreeTest& t) { return t.display.vga().GetMode() == video_mode::kGraphics640x480Mono; }},
};

class EveryScreen : public DeepTreeTest, public ::testing::WithParamInterface<Screen> {};

// Each screen is reached, seen, and left by Esc and Return alone.
TEST_P(EveryScreen, EscAndReturnLeadOut) {
  const Screen& screen = GetParam();
  MakeTree(kDeepest);
  bool shown = false;
  screen.reach(*this);
  keyboard.Do([&] { shown = screen.shown(*this); });
  EscapeAndReturn();
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_TRUE(shown);
  EXPECT_EQ(display.vga().GetMode(), video_mode::kText80x25);
}

std::string Readable(const char* what) {
  std::string name;
  for (const char* p = what; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      name += *p;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(DeepTree, EveryScreen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& param) { return Readable(param.param.name); });

struct Offer {
  const char* what;
  int depth;
  const char* offered;  // empty: none fits, and row 4 says why
};

const Offer kOffers[] = {
    {"the path as it is", 2, "C:\\WORK\\DOKUME~1\\PISMA2~1\\otchet~1.pcx"},
    {"relative to the current directory", kRelativeFits,
     "DOKUME~1\\PISMA2~1\\OCHEND~1\\ESHCHE~1\\PYATYY~1\\otchet~1.pcx"},
    {"nothing fits", kDeepest, ""},
};

class ViewerOffer : public DeepTreeTest, public ::testing::WithParamInterface<Offer> {};

// The viewer offers the picture's path when it fits the query line, else
// the shortest text that reaches it, else an empty line with the reason on
// row 4. An offer reaches the picture.
TEST_P(ViewerOffer, IsATextTheQueryLineHolds) {
  const Offer& c = GetParam();
  const std::string reason = Cp866("Путь к картинке длиннее строки запроса: укажите её маской");
  MakeTree(c.depth);
  std::string line;
  bool reason_seen = false;
  bool viewed = false;
  sound.on_beep = [&] { reason_seen = TextShows(4, 2, reason, kYellow, kRed); };
  Convert(c.depth);
  keyboard.Do([&] { line = QueryLine(); });
  if (*c.offered != '\0') {
    keyboard.Type("\r").Type("C");  // the offer, then the picture in its directory's menu
    keyboard.Do([&] { viewed = display.vga().GetMode() == video_mode::kGraphics640x480Mono; });
  }
  EscapeAndReturn();
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_EQ(line, c.offered);
  EXPECT_EQ(reason_seen, *c.offered == '\0');
  EXPECT_EQ(viewed, *c.offered != '\0');
}

INSTANTIATE_TEST_SUITE_P(DeepTree, ViewerOffer, ::testing::ValuesIn(kOffers),
                         [](const ::testing::TestParamInfo<Offer>& param) { return Readable(param.param.what); });

}  // namespace
}  // namespace pagima::testing
