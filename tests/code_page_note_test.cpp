// The note after a DOS code page's text that holds bytes its real code page
// means otherwise than they are drawn: whether a batch run writes it, and
// what it names. The texts are encoded by iconv, not by the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_fixture.h"
#include "convert/code_page_meaning.h"
#include "convert/conversion_job.h"
#include "utf8_support.h"

namespace pagima {
namespace {

struct NoteCase {
  const char* name;
  const char* switch_letter;  // of the DOS command line
  const char* charset;        // iconv's name of the real code page
  const char* text;           // UTF-8, encoded into `charset` for the run
  // What the note must say, piece by piece; none for no note.
  std::vector<std::string> named;
  const char* not_named = nullptr;  // a character found past the ones named
};

class CodePageNoteTest : public BatchTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(CodePageNoteTest, NotesTheBytesDrawnOtherwise) {
  const NoteCase& c = GetParam();
  const std::string encoded = testing::RunIconv(std::string("-f UTF-8 -t ") + c.charset, c.text);
  ASSERT_FALSE(encoded.empty()) << c.charset;
  tree.MakeFile("work/letter.txt", encoded);
  EXPECT_EQ(Run(std::string("/") + c.switch_letter + " letter.txt"), kExitConverted);
  EXPECT_EQ(console.Text(), "C:\\WORK\\letter.txt  100%\n");
  EXPECT_EQ(console.errors, "");
  if (c.named.empty()) {
    EXPECT_EQ(console.host_errors, "");
    return;
  }
  // One line, after the percentage.
  const std::string& note = console.host_errors;
  ASSERT_FALSE(note.empty());
  EXPECT_EQ(note.find('\n'), note.size() - 1) << note;
  for (const std::string& piece : c.named) EXPECT_NE(note.find(piece), std::string::npos) << piece << "\n" << note;
  if (c.not_named != nullptr) {
    EXPECT_EQ(note.find(c.not_named), std::string::npos) << note;
  }
  EXPECT_NE(note.find(std::string("iconv -f ") + c.charset + " -t UTF-8 "), std::string::npos) << note;
  EXPECT_NE(note.find("letter.txt | pagima -o "), std::string::npos) << note;
  EXPECT_NE(note.find("letter.png -\n"), std::string::npos) << note;
}

std::string CaseName(const ::testing::TestParamInfo<NoteCase>& param_info) { return param_info.param.name; }

// Only the first three bytes found are named.
constexpr const char* kFourKoi8Kinds = "ё Ё © ÷\r\n";

INSTANTIATE_TEST_SUITE_P(
    Koi8, CodePageNoteTest,
    ::testing::Values(NoteCase{"LettersOnly", "K", "KOI8-R", "Ромашка\r\nполе, ЮЯ\r\n", {}},
                    NoteCase{"AsciiOnly", "K", "KOI8-R", "plain text\r\n", {}},
                    NoteCase{"YoOnTheSecondLine", "K", "KOI8-R", "поле\r\nЁлка и ёж\r\n",
                             {"KOI8-R", "byte B3h is Ё, drawn as │ (first on line 2)", "byte A3h is ё, drawn as Ø"}},
                    NoteCase{"FourKindsNameThree", "K", "KOI8-R", kFourKoi8Kinds,
                             {"A3h is ё", "B3h is Ё", "BFh is ©", "(first on line 1)"},
                             "÷"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Win1251, CodePageNoteTest,
    ::testing::Values(NoteCase{"LettersOnly", "W", "CP1251", "Ромашка\r\nполе, ЮЯ\r\n", {}},
                    NoteCase{"YoOnTheSecondLine", "W", "CP1251", "Дом\r\nЁлка, ёж\r\n",
                             {"byte A8h is Ё, drawn as ╪ (first on line 2)", "byte B8h is ё, drawn as ∞"}},
                    NoteCase{"PlusMinusIsDrawnAsItIs", "W", "CP1251", "±5\r\n", {}},
                    NoteCase{"NumberSignAndQuotes", "W", "CP1251", "Дом\r\n№ 5 «Ромашка»\r\n",
                             {"CP1251", "byte B9h is №, drawn as ∪ (first on line 2)",
                              "byte ABh is «, drawn as open-topped box", "byte BBh is », drawn as √"}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Dos866, CodePageNoteTest,
    ::testing::Values(NoteCase{"LettersAndFrames", "D", "CP866", "┌──┐ Дом\r\n│█▄│ √ №\r\n", {}},
                    NoteCase{"YoAndDegree", "D", "CP866", "Дом\r\n\r\nЁлка 5°\r\n",
                             {"CP866", "byte F0h is Ё, drawn as Σ (first on line 3)", "byte F8h is °, drawn as ∞"}}),
    CaseName);

// The real code pages as written in the program agree with iconv's.
TEST(RealCodePages, AgreeWithIconv) {
  const struct {
    std::int16_t code_page;
    const char* charset;
  } pages[] = {{kDos866CodePage, "CP866"}, {kKoi8CodePage, "KOI8-R"}, {kWin1251CodePage, "CP1251"}};
  const std::vector<std::pair<std::string, char32_t>> named = {{"no-break space", U'\u00A0'},
                                                               {"soft hyphen", U'\u00AD'}};
  for (const auto& page : pages) {
    const std::vector<char32_t> expected = testing::UpperHalfByIconv(page.charset);
    ASSERT_EQ(expected.size(), 128u) << page.charset;
    for (int byte = 128; byte < 256; ++byte) {
      const std::string meant(MeantCharacter(page.code_page, static_cast<unsigned char>(byte)));
      std::string wanted;
      const char32_t character = expected[static_cast<std::size_t>(byte - 128)];
      for (const auto& [name, named_character] : named) {
        if (named_character == character) wanted = name;
      }
      if (wanted.empty() && character != 0) wanted = testing::Utf8(character);
      EXPECT_EQ(meant, wanted) << page.charset << " byte " << byte;
    }
  }
}

}  // namespace
}  // namespace pagima
