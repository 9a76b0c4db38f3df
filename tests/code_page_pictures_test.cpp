// Pictures drawn under each code page, compared with the pictures of the
// DOS-866 codes whose glyphs the code page borrows. They hold for any font.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/conversions.h"
#include "convert/glyph_table.h"
#include "convert/pcx_writer.h"
#include "doubles/fake_console.h"
#include "memory_files.h"
#include "platform/hosts/console.h"

namespace pagima {
namespace {

constexpr std::int16_t kDos866 = 1;
constexpr std::int16_t kKoi8 = 2;
constexpr std::int16_t kWin1251 = 3;

// Measures and draws `text` with the glyphs of `code_page`; the picture's
// bytes. The same state is used for consecutive pictures, as in a batch run.
std::vector<unsigned char> Draw(ProgramState& state, const std::string& text, std::int16_t code_page) {
  // The files and console are new on each call, so one picture can affect the next only through
  // `state`.
  testing::MemoryFiles files;
  FakeConsole console;
  Platform platform;
  platform.files = &files;
  platform.console = &console;
  state.CommandLine = "/D T.TXT";
  state.SourceName = "C:\\T.TXT";
  state.OutputName = "C:\\T.pcx";
  files.Put(state.SourceName, text);
  state.CodePage = code_page;
  // The glyphs are loaded before the text is measured, and the picture's extents below are worked
  // out from the glyph height and the measured counts, so this order must stay.
  LoadCodePageGlyphs(state.CodePage, state.GlyphTable, state.GlyphHeight);
  MeasureText(platform, state);
  // The header holds the last pixel's index, not the size: a longest line of 4 characters, 8
  // pixels each, gives 31. A length of 0 would wrap to 65535, so the text needs at least one
  // character.
  state.PcxHeader.x_max = static_cast<std::uint16_t>(state.MaxLineLength * 8 - 1);
  state.PcxHeader.y_max = static_cast<std::uint16_t>(state.GlyphHeight * state.LineCount - 1);
  // At one bit per pixel an 8-pixel character takes one byte of a row.
  state.PcxHeader.bytes_per_line = static_cast<std::uint16_t>(state.MaxLineLength);
  ConvertToPcx(platform, state);
  return files.files.at(state.OutputName);
}

// Holds what is set once per state; Draw sets the extents and the code page's glyphs anew for each
// picture.
ProgramState FreshState() {
  ProgramState state;
  FillPcxHeaderConstants(state.PcxHeader);
  LoadSharedGlyphs(state.GlyphTable);
  return state;
}

TEST(CodePagePictures, TellingBytesDrawTheBorrowedGlyphs) {
  struct Case {
    const char* what;
    std::string text;
    std::int16_t code_page;
    // Must hold as many codes as `text`, since the picture's width follows from the line length
    // and the whole files are compared.
    std::string dos866;  // the same glyphs as DOS-866 codes
  };
  const Case cases[] = {
      {"0xC1 under KOI-8 is a", "\xC1", kKoi8, "\xA0"},
      {"0xC1 under WIN-1251 is B", "\xC1", kWin1251, "\x81"},
      {"0xF0 under KOI-8 is P", "\xF0", kKoi8, "\x8F"},
      {"0xF0 under WIN-1251 is r", "\xF0", kWin1251, "\xE0"},
      {"KOI-8 box drawing", "\x80\x9F\xB0\xBF", kKoi8, "\xC0\xDF\xB0\xBF"},
      {"KOI-8 symbols and the blank", "\xA0\xAE\xAF", kKoi8, "\xF0\xFE\xFF"},
      {"KOI-8 capitals", "\xE0\xE1\xFF", kKoi8, "\x9E\x80\x9A"},
      {"WIN-1251 shades and frames", "\x80\xAF", kWin1251, "\xB0\xDF"},
      {"WIN-1251 symbols and the blank", "\xB0\xBE\xBF", kWin1251, "\xF0\xFE\xFF"},
      {"WIN-1251 letters", "\xC0\xDF\xE0\xEF\xF0\xFF", kWin1251, "\x80\x9F\xA0\xAF\xE0\xEF"},
      {"lower half is shared", "Az~\x01", kWin1251, "Az~\x01"},
  };
  for (const Case& c : cases) {
    ProgramState state = FreshState();
    // The reference is drawn second on the same state, so each case also needs the DOS-866 glyphs
    // to replace those of the code page before it.
    const auto picture = Draw(state, c.text, c.code_page);
    const auto reference = Draw(state, c.dos866, kDos866);
    EXPECT_EQ(picture, reference) << c.what;
  }
}

TEST(CodePagePictures, TheSameBytesDifferByCodePage) {
  ProgramState state = FreshState();
  const auto dos = Draw(state, "\xC1\xF0", kDos866);
  const auto koi = Draw(state, "\xC1\xF0", kKoi8);
  const auto win = Draw(state, "\xC1\xF0", kWin1251);
  EXPECT_NE(dos, koi);
  EXPECT_NE(dos, win);
  EXPECT_NE(koi, win);
  // Going back to DOS-866 after another code page leaves nothing behind.
  EXPECT_EQ(Draw(state, "\xC1\xF0", kDos866), dos);
}

// Binary mode keeps the line ends as they are. A file that cannot be opened reads as an empty
// string, hence the caller's check on the reference text.
std::string ReadSample(const std::string& name) {
  std::ifstream in(std::string(PAGIMA_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Equal pictures also mean equal line counts and longest lines in the three samples, as both go
// into the header.
TEST(CodePagePictures, TheSampleLetterLooksTheSameInEveryCodePage) {
  const std::string dos = ReadSample("pismo866.txt");
  ASSERT_FALSE(dos.empty());
  ProgramState state = FreshState();
  const auto reference = Draw(state, dos, kDos866);
  EXPECT_EQ(Draw(state, ReadSample("pismokoi.txt"), kKoi8), reference);
  EXPECT_EQ(Draw(state, ReadSample("pismowin.txt"), kWin1251), reference);
}

}  // namespace
}  // namespace pagima
