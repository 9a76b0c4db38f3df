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

}  // namespace
}  // namespace pagima::testing
