// The program itself, run in a temporary directory; its pictures are read
// back with netpbm's pcxtoppm, a reader of its own.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "convert/glyph_table.h"
#include "pcx_test_support.h"
#include "platform/cp866.h"

namespace pagima {
namespace {

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short name: a long one would be seen through an alias whose number
    // depends on the other entries of the temporary directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "pgXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    top_ = pattern;
    dir_ = top_ + "/work";  // the texts; the logs stay outside
    std::filesystem::create_directory(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(top_, ignored);
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ + "/" + name); }

  // Runs a shell command in the directory; its exit status.
  int Shell(const std::string& command) const {
    const int status = std::system(("cd '" + dir_ + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Runs the program with its arguments (already quoted for the shell),
  // started through `launcher` when one is given.
  int Pagima(const std::string& arguments, const std::string& launcher = "") const {
    return Shell(launcher + "'" + PAGIMA_EXE + "' " + arguments + " >../out.log 2>../err.log </dev/null");
  }

  // Decodes a picture with pcxtoppm into rows of white (true) and black.
  std::vector<std::vector<bool>> Decoded(const std::string& picture, int& width, int& height) const {
    width = height = 0;
    if (Shell("pcxtoppm " + picture + " >../decoded.ppm 2>/dev/null") != 0) return {};
    std::istringstream in(Read("../decoded.ppm"));
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    EXPECT_EQ(magic, "P6");
    std::vector<std::vector<bool>> white(static_cast<std::size_t>(height));
    for (auto& row : white) {
      for (int x = 0; x < width; ++x) {
        const int r = in.get(), g = in.get(), b = in.get();
        EXPECT_TRUE((r == 0 && g == 0 && b == 0) || (r == maxval && g == maxval && b == maxval));
        row.push_back(r == maxval);
      }
    }
    return white;
  }

  std::string top_;
  std::string dir_;
};

TEST_F(ProgramRun, BatchPicturesReadBackWithAnotherReader) {
  const std::vector<std::string> a = {Utf8ToCp866("╔═╗ Привет!").value(), Utf8ToCp866("╚═╝ мир").value(), ""};
  Write("a.txt", a[0] + "\r\n" + a[1] + "\r\n\r\n");
  Write("b.txt", "odd");
  ASSERT_EQ(Pagima("/D '*.txt'"), 0) << Read("../err.log");
  int width = 0;
  int height = 0;
  const auto pixels = Decoded("a.pcx", width, height);
  EXPECT_EQ(width, 11 * 8);
  EXPECT_EQ(height, 3 * 12);
  EXPECT_EQ(pixels, testing::ExpectedPixels(testing::LoadedGlyphTable(1), a));
  const auto odd = Decoded("b.pcx", width, height);
  EXPECT_EQ(width, 24);
  EXPECT_EQ(odd, testing::ExpectedPixels(testing::LoadedGlyphTable(1), {"odd"}));

  // A log gets the finished figures only, in UTF-8.
  const std::string out = Read("../out.log");
  EXPECT_NE(out.find("\\a.txt  100%\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\\b.txt  100%\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

// Names as a shell user types them: long, with blanks, in UTF-8, relative
// or absolute; the report and the pictures use the same names.
TEST_F(ProgramRun, HostNamesInAndOut) {
  const std::string report = "\u041E\u0442\u0447\u0451\u0442 \u0437\u0430 \u043C\u0430\u0439";
  Write(report + ".txt", "May\r\n");
  Write("Letter to mom.txt", "Dear mom\r\n");
  Write("Letterhead.pcx", "a picture of someone else's");
  ASSERT_EQ(Pagima("/D '" + report + ".txt'"), 0) << Read("../err.log");
  const std::string out = Read("../out.log");
  const std::string line = "\\WORK\\" + report + ".txt  100%\n";
  EXPECT_TRUE(out.size() >= line.size() && out.compare(out.size() - line.size(), line.size(), line) == 0) << out;
  ASSERT_EQ(Pagima("/K \"$PWD/Letter to mom.txt\""), 0) << Read("../err.log");
  for (const std::string& picture : {report + ".pcx", std::string("Letter to mom.pcx")}) {
    int width = 0;
    int height = 0;
    Decoded("'" + picture + "'", width, height);
    EXPECT_EQ(height, 12) << picture;
  }
  EXPECT_EQ(Read("Letterhead.pcx"), "a picture of someone else's");
  ASSERT_EQ(Pagima("--version"), 0);
  EXPECT_EQ(Read("../out.log"), "PAGIMA " PAGIMA_VERSION "\n");
}

TEST_F(ProgramRun, ExitStatuses) {
  // Refusals reach the error stream, so that 2>/dev/null hides them and
  // > log keeps only the record of the conversions.
  EXPECT_EQ(Pagima("/D '*.txt'"), 2);  // nothing matches
  EXPECT_EQ(Read("../err.log"), "File not found or access error!\n");
  EXPECT_EQ(Read("../out.log"), "");

  Write("empty.txt", "");
  EXPECT_EQ(Pagima("/K empty.txt"), 2);
  EXPECT_NE(Read("../err.log").find("Файл `"), std::string::npos);  // UTF-8 in the log
  EXPECT_EQ(Read("../out.log"), "");

  EXPECT_EQ(Pagima("'/?'"), 0);
  EXPECT_EQ(Read("../out.log").rfind("`PAGIMA.EXE` - converter of `.TXT` to `.PCX` (b&w)\n", 0), 0u);

  // The dialogue needs a display; this run has none, whatever the session
  // that runs the tests has.
  EXPECT_EQ(Pagima("", "env -u DISPLAY -u WAYLAND_DISPLAY "), 4);
  EXPECT_NE(Read("../err.log").find("pagima /D letter.txt"), std::string::npos);
  EXPECT_EQ(Read("../err.log").find("is not a batch command"), std::string::npos);
  // A name without its switch: the same status, and the line says why.
  EXPECT_EQ(Pagima("'Letter to mom.txt'"), 4);
  EXPECT_EQ(Read("../err.log").rfind("pagima: `Letter to mom.txt` is not a batch command", 0), 0u) << Read("../err.log");

  Write("c.txt", "abc");
  Write("c.pcx", "old");
  ASSERT_EQ(::chmod((dir_ + "/c.pcx").c_str(), 0444), 0);
  EXPECT_EQ(Pagima("/W c.txt"), 1);
  // The file on a line of its own, then the message; no colours without a terminal.
  const std::string err = Read("../err.log");
  EXPECT_EQ(err.rfind("\nC:\\"), 0u) << err;
  EXPECT_TRUE(err.ends_with("\\WORK\\c.pcx\nFile access error\npagima: c.pcx: Permission denied\n")) << err;
  EXPECT_EQ(Read("c.pcx"), "old");
}

}  // namespace
}  // namespace pagima
