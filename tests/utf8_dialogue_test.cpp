// The dialogue's fourth code page: a UTF-8 letter chosen on the query line
// and converted with the item "UTF-8" reads as the text does.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialogue_rig.h"
#include "pcx_test_support.h"
#include "utf8_support.h"

namespace pagima::testing {
namespace {

TEST_F(DialogueTest, FourthCodePageItemConvertsUtf8) {
  tree.MakeFile("letter.txt", "Ёлка\t«ёж» — да\nИтог:\t№ 5\n");
  std::vector<std::string> items;
  keyboard.Type("\x1b").Type("C:\\*.txt").Type("\r");
  keyboard.Type("B");  // letter.txt, after WORK
  keyboard.Do([&] {
    for (int row = 5; row <= 8; ++row) items.push_back(RowText(display.vga(), row, 15, 8));
    Screenshot("utf8-code-page");
  });
  keyboard.Type("D");  // UTF-8
  // The viewer offers the picture; emptying its line goes back, and
  // emptying the query line ends the run.
  keyboard.Type("\x1b").Type("\r");
  keyboard.Type("\x1b").Type("\r");

  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_TRUE(keyboard.ScriptDone());
  EXPECT_EQ(items, (std::vector<std::string>{"DOS-866", "KOI-8", "WIN-1251", "UTF-8"}));
  std::ifstream in(tree.Path("letter.pcx"), std::ios::binary);
  const Picture picture = DecodePcx({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  ASSERT_TRUE(picture.ok) << picture.error;
  const std::vector<std::u32string> lines = {U"Ёлка    «ёж» — да", U"Итог:   № 5"};
  EXPECT_TRUE(picture.white == ExpectedUnicodePixels(lines));
}

// What a batch run says on the error stream after a text, the dialogue says
// on row 4 after its conversion, in yellow on red with the beep; the viewer
// still follows the picture.
struct NoteCase {
  const char* what;
  const char* text;
  const char* code_page;  // the menu's letter
  const char* note;       // UTF-8; empty: no note
  friend void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.what; }
};

class DialogueNotes : public DialogueTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(DialogueNotes, FollowTheConversionOnRowFour) {
  const NoteCase& c = GetParam();
  tree.MakeFile("note.txt", c.text);
  const std::string note = Cp866(c.note);
  // At each beep: whether row 4 shows the note in yellow on red.
  std::vector<bool> shown;
  sound.on_beep = [&] { shown.push_back(TextShows(4, 2, note, 14, 4)); };
  bool viewer_offered = false;
  keyboard.Type("\x1b").Type("C:\\note.txt").Type("\r");
  keyboard.Type("B");  // note.txt, after WORK
  keyboard.Type(c.code_page);
  keyboard.Do([&] { viewer_offered = QueryLine() == "C:\\note.pcx"; });
  keyboard.Type("\x1b").Type("\r");
  keyboard.Type("\x1b").Type("\r");
  EXPECT_EQ(Run(), kExitConverted) << console.errors;
  EXPECT_TRUE(keyboard.ScriptDone());
  EXPECT_TRUE(viewer_offered);
  EXPECT_EQ(shown, note.empty() ? std::vector<bool>{} : std::vector<bool>{true}) << RowText(display.vga(), 4, 2, 78);
}

const NoteCase kNoteCases[] = {
    {"CharactersTheFontLacks", "中文 ok\n", "D", "Символов, нарисованных как ? в рамке: 2 (нет в шрифте или не UTF-8)"},
    {"LinuxLineEndsInDos866", "ab\ncd\n", "A",
     "Концы строк LF без CR (Linux): текст нарисован одной строкой; выберите UTF-8"},
    {"NothingToSay", "ab\r\ncd\r\n", "A", ""},
};

INSTANTIATE_TEST_SUITE_P(Texts, DialogueNotes, ::testing::ValuesIn(kNoteCases),
                         [](const ::testing::TestParamInfo<NoteCase>& param) { return param.param.what; });

}  // namespace
}  // namespace pagima::testing
