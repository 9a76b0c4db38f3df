// The host command line, run as a program in a temporary directory: its
// streams, its pictures beside the texts or where the options put them,
// its refusals, one line each, and its exit statuses.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/host_run.h"
#include "app/program_state.h"
#include "pcx_test_support.h"
#include "platform/cp866_literal.h"
#include "doubles/fake_console.h"

namespace pagima {
namespace {

class HostCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "pghXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    top_ = pattern;
    dir_ = top_ + "/work";
    std::filesystem::create_directory(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(top_, ignored);
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + name).parent_path());
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The names in the directory, those below it included.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
      names.insert(std::filesystem::relative(entry.path(), dir_).string());
    }
    return names;
  }
  // Runs a shell command line in the directory: `pagima` stands for the
  // program. Its exit status; its streams in out_ and err_.
  int Run(const std::string& command, const std::string& input = "/dev/null") {
    const std::string line = "cd '" + dir_ + "' && pagima() { '" + PAGIMA_EXE + "' \"$@\"; }; { " + command +
                             "; } >../out.log 2>../err.log <" + input;
    const int status = std::system(line.c_str());
    out_ = Read("../out.log");
    err_ = Read("../err.log");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The lines of the error stream.
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  testing::Picture Pcx(const std::string& bytes) const {
    return testing::DecodePcx(std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }

  std::string top_;
  std::string dir_;
  std::string out_;
  std::string err_;
};

// Standard input in, and the format chosen by -o's extension: the picture
// the DOS command line makes of the same text.
TEST_F(HostCommandLine, StandardInputToAPicture) {
  constexpr std::string_view kSecondLine = "Привет!"_cp866;
  const std::string text = "Hello,\r\n" + std::string(kSecondLine) + "\r\n";
  Write("letter.txt", text);
  ASSERT_EQ(Run("pagima /D letter.txt"), 0);
  const std::string dos_picture = Read("letter.pcx");
  ASSERT_FALSE(dos_picture.empty());

  EXPECT_EQ(Run("cat letter.txt | pagima -e cp866 -o piped.pcx -"), 0) << err_;
  EXPECT_EQ(Read("piped.pcx"), dos_picture);
  EXPECT_EQ(Run("pagima --encoding=cp866 --output=again.pcx letter.txt"), 0) << err_;
  EXPECT_EQ(Read("again.pcx"), dos_picture);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "");
}

// A pipe in, a pipe out: the picture is all that standard output
// carries, PNG unless asked otherwise, and its pixels are the PCX's.
TEST_F(HostCommandLine, StandardInputToStandardOutputThroughAPipe) {
  Write("letter.txt", "Hello,\r\nworld\r\n");
  ASSERT_EQ(Run("pagima /D letter.txt"), 0);
  const std::string dos_picture = Read("letter.pcx");
  EXPECT_EQ(Run("cat letter.txt | pagima -e cp866 -f pcx - | cat"), 0) << err_;
  EXPECT_EQ(out_, dos_picture);
  EXPECT_EQ(err_, "");

  EXPECT_EQ(Run("cat letter.txt | pagima -e cp866 -s 2 - | cat"), 0) << err_;
  EXPECT_EQ(out_.substr(0, 8), "\x89PNG\r\n\x1a\n");
  Write("piped.png", out_);
  ASSERT_EQ(Run("pngtopnm piped.png | pnmtoplainpnm"), 0) << err_;
  // The plain PBM of the PNG against the PCX, each pixel doubled.
  std::istringstream plain(out_);
  std::string magic;
  int width = 0;
  int height = 0;
  plain >> magic >> width >> height;
  const testing::Picture pcx = Pcx(dos_picture);
  ASSERT_EQ(width, pcx.width * 2);
  ASSERT_EQ(height, pcx.height * 2);
  int mismatches = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      char ink = 0;
      plain >> ink;  // one digit, 1 for black
      if ((ink == '0') != pcx.white[static_cast<std::size_t>(y / 2)][static_cast<std::size_t>(x / 2)]) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Standard input is read to its end, and refused with the limit's message
// past the longest text the limits allow, with nothing written.
TEST_F(HostCommandLine, StandardInputBeyondTheLimitsIsRefused) {
  std::string wide(5000 * 4 + 1, 'x');
  std::string text;
  for (int i = 0; i < 2800; ++i) text += wide;
  Write("../wide.txt", text);
  EXPECT_EQ(Run("pagima -f pcx -o wide.pcx -", "../wide.txt"), 2);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"pagima: standard input: Символов в строке больше 4095!"});
  std::string lines;
  for (int i = 0; i < 2800 * 9000; ++i) lines += "\r\n";
  Write("../long.txt", lines);
  EXPECT_EQ(Run("pagima -f pcx -o long.pcx -", "../long.txt"), 2);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"pagima: standard input: Слишком много строк!"});
  EXPECT_EQ(Names(), std::set<std::string>{});
}

// Refused before anything is read or written, in one line that says why.
TEST_F(HostCommandLine, PictureNeverWrittenToATerminal) {
  Write("a.txt", "a\r\n");
  // `script` gives the program a terminal for its streams.
  const std::string command = "script -qec \"'" + std::string(PAGIMA_EXE) + "' -f pcx a.txt -o -\" /dev/null";
  EXPECT_EQ(Run(command), 2);
  EXPECT_NE(out_.find("pagima: a.txt: the picture is not written to a terminal"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("\x0a\x05\x01\x01"), std::string::npos);  // no PCX header
  EXPECT_EQ(Names(), std::set<std::string>{"a.txt"});
}

TEST_F(HostCommandLine, OneOutputForTwoInputsIsRefused) {
  Write("a.txt", "a\r\n");
  Write("b.txt", "b\r\n");
  for (const std::string output : {"-", "one.pcx"}) {
    EXPECT_EQ(Run("pagima -f pcx -o " + output + " a.txt b.txt"), 2) << output;
    EXPECT_EQ(ErrorLines().size(), 1u) << err_;
    EXPECT_EQ(err_.rfind("pagima: --output (-o) names the picture of one FILE, and 2 were given", 0), 0u) << err_;
    EXPECT_EQ(out_, "");
    EXPECT_EQ(Names(), (std::set<std::string>{"a.txt", "b.txt"}));
  }
}

// Forty texts converted side by side: a refusal and a failure among them
// are reported in the order the texts were named, the others are
// converted, and the worst outcome is the status.
TEST_F(HostCommandLine, ManyFilesWithARefusalAndAFailureInTheMiddle) {
  std::vector<std::string> names;
  std::vector<std::string> expected_lines;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "t" + std::to_string(100 + i) + ".txt";
    names.push_back(name);
    Write(name, "text " + std::to_string(i) + "\r\n");
  }
  // Refusals: an empty text, a missing one; a failure: a picture's name
  // held by a directory.
  Write(names[11], "");
  expected_lines.push_back("pagima: " + names[11] + ": Файл `" + names[11] + "` пустой!");
  expected_lines.push_back("pagima: missing.txt: no such file");
  std::filesystem::create_directory(dir_ + "/t120.pcx");
  expected_lines.push_back("pagima: t120.txt: t120.pcx: Is a directory");
  std::string arguments;
  for (int i = 0; i < 40; ++i) {
    arguments += " " + names[static_cast<std::size_t>(i)];
    if (i == 15) arguments += " missing.txt";
  }
  EXPECT_EQ(Run("pagima -f pcx" + arguments), 1);
  EXPECT_EQ(ErrorLines(), expected_lines) << err_;
  EXPECT_EQ(out_, "");
  for (int i = 0; i < 40; ++i) {
    if (i == 11 || i == 20) continue;
    const testing::Picture picture = Pcx(Read("t" + std::to_string(100 + i) + ".pcx"));
    EXPECT_EQ(picture.height, 12) << i;
  }
  EXPECT_EQ(Names().count("t111.pcx"), 0u);

  // A picture whose directory is missing is a failure in the host's words.
  EXPECT_EQ(Run("pagima -f pcx -d nowhere t100.txt"), 1);
  EXPECT_EQ(ErrorLines(), (std::vector<std::string>{"pagima: t100.txt: nowhere/t100.pcx: No such file or directory"}));
  EXPECT_EQ(Run("pagima -f pcx -d t100.txt t101.txt"), 1);
  EXPECT_EQ(ErrorLines(), (std::vector<std::string>{"pagima: t101.txt: t100.txt/t101.pcx: No such file or directory"}));

  // A refusal alone is status 2, nothing wrong is 0.
  EXPECT_EQ(Run("pagima -f pcx t100.txt missing.txt t101.txt"), 2);
  EXPECT_EQ(Run("pagima -q -f pcx t100.txt t101.txt"), 0);
  EXPECT_EQ(err_, "");
}

// A note on a converted text names that text: among several files, with
// no progress lines off a terminal, a bare note would belong to none. On a
// terminal it follows its own file's progress line.
TEST_F(HostCommandLine, NotesNameTheirText) {
  Write("a.txt", "plain\n");
  Write("b.txt", "\xE4\xB8\xAD\n");  // U+4E2D, which the font lacks
  Write("c.txt", "plain\n");
  EXPECT_EQ(Run("pagima -f pcx a.txt b.txt c.txt"), 0) << err_;
  EXPECT_EQ(ErrorLines(), (std::vector<std::string>{"pagima: b.txt: note: 1 character was drawn as a framed ? (not "
                                                     "in the font, or not UTF-8): U+4E2D at line 1."}));
  EXPECT_EQ(Run("pagima -e cp866 -f pcx a.txt"), 0) << err_;
  ASSERT_EQ(ErrorLines().size(), 1u) << err_;
  EXPECT_EQ(err_.rfind("pagima: a.txt: note: this text has Linux line ends", 0), 0u) << err_;

  const std::string command = "script -qec \"'" + std::string(PAGIMA_EXE) + "' -f pcx a.txt b.txt c.txt\" /dev/null";
  EXPECT_EQ(Run(command), 0);
  const std::size_t progress = out_.find("b.txt -> b.pcx");
  const std::size_t note = out_.find("pagima: b.txt: note:");
  ASSERT_NE(progress, std::string::npos) << out_;
  ASSERT_NE(note, std::string::npos) << out_;
  EXPECT_LT(progress, note) << out_;
  EXPECT_LT(note, out_.find("c.txt -> c.pcx")) << out_;
}

// A name is shown as typed, but what could recolour, reorder or hide the
// line: a C1 control (here CSI), a right-to-left override and a byte that
// begins no UTF-8 character are written as their codes; Cyrillic stays.
TEST_F(HostCommandLine, NamesInMessagesCannotControlTheTerminal) {
  EXPECT_EQ(Run("pagima -f pcx \"$(printf 'a\302\233b\342\200\256c\377.txt')\" письмо.txt"), 2);
  EXPECT_EQ(ErrorLines(), (std::vector<std::string>{"pagima: a\\u009Bb\\u202Ec\\xFF.txt: no such file",
                                                     "pagima: письмо.txt: no such file"}))
      << err_;
}

// Pictures beside their texts, in -d DIR, never on the text itself nor
// twice from one run.
TEST_F(HostCommandLine, PicturesNamedAfterTheirTexts) {
  Write("notes/Letter to mom.txt", "Dear mom\r\n");
  Write("notes/a.md", "a\r\n");
  Write("b.txt", "b\r\n");
  Write("b.md", "bb\r\n");
  Write("c.pcx", "a text that ends in .pcx\r\n");
  std::filesystem::create_directory(dir_ + "/pictures");
  EXPECT_EQ(Run("pagima -f pcx 'notes/Letter to mom.txt' notes/a.md"), 0) << err_;
  EXPECT_EQ(Pcx(Read("notes/Letter to mom.pcx")).height, 12);
  EXPECT_EQ(Pcx(Read("notes/a.pcx")).height, 12);
  EXPECT_EQ(Run("pagima -f pcx -d pictures -- notes/a.md - b.txt", "b.md"), 0) << err_;
  EXPECT_EQ(Pcx(Read("pictures/a.pcx")).height, 12);
  EXPECT_EQ(Pcx(Read("pictures/stdin.pcx")).width, 16);
  EXPECT_EQ(Pcx(Read("pictures/b.pcx")).width, 8);

  EXPECT_EQ(Run("pagima -f pcx b.txt b.md c.pcx missing.pcx"), 2);
  EXPECT_EQ(ErrorLines(), (std::vector<std::string>{
                              "pagima: b.md: not converted: an earlier FILE of this run makes the picture b.pcx",
                              "pagima: c.pcx: not converted: its picture would take the text's own name",
                              "pagima: missing.pcx: no such file",
                          }));
  EXPECT_EQ(Pcx(Read("b.pcx")).width, 8);
  EXPECT_EQ(Read("c.pcx"), "a text that ends in .pcx\r\n");
  // Through a link to the directory the names differ; the file is one.
  std::filesystem::create_directory_symlink(".", dir_ + "/here");
  EXPECT_EQ(Run("pagima -f pcx -d here c.pcx"), 2);
  EXPECT_EQ(Read("c.pcx"), "a text that ends in .pcx\r\n");
}

// The DOS command line with a mask the shell has expanded, and with a
// quoted mask and a name with blanks as before.
TEST_F(HostCommandLine, UnquotedMaskInTheDosForm) {
  Write("a.txt", "a\r\n");
  Write("b.txt", "b\r\n");
  Write("my letter.txt", "m\r\n");
  EXPECT_EQ(Run("pagima /D *.txt"), 0) << out_ << err_;
  EXPECT_EQ(Names(), (std::set<std::string>{"a.txt", "b.txt", "my letter.txt", "a.pcx", "b.pcx", "my letter.pcx"}));
  std::filesystem::remove(dir_ + "/a.pcx");
  std::filesystem::remove(dir_ + "/my letter.pcx");
  EXPECT_EQ(Run("pagima /D 'my letter.txt'"), 0) << out_;
  EXPECT_EQ(Run("pagima /D my letter.txt"), 0) << out_;
  EXPECT_EQ(Run("pagima /D '*.txt'"), 0) << out_;
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/a.pcx"));
  // A name among them that reaches nothing is named and does not stop
  // the others.
  std::filesystem::remove(dir_ + "/a.pcx");
  EXPECT_EQ(Run("pagima /D a.txt gone.txt"), 2);
  const std::string report = out_ + err_;
  EXPECT_NE(report.find("gone.txt\nFile not found or access error!"), std::string::npos) << report;
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/a.pcx"));
}

// Each bad option: one line on the error stream that names it, status 2,
// nothing read, nothing written.
TEST_F(HostCommandLine, BadOptionsGiveOneLineEach) {
  Write("a.txt", "a\r\n");
  Write("b.txt", "b\r\n");
  struct Case {
    const char* arguments;
    const char* named;
  };
  const Case cases[] = {
      {"--bogus a.txt", "'--bogus'"},
      {"-x a.txt", "'-x'"},
      {"-q a.txt -e", "--encoding (-e)"},
      {"-e latin1 a.txt", "--encoding (-e)"},
      {"--format=gif a.txt", "--format (-f)"},
      {"-s 0 a.txt", "--scale (-s)"},
      {"-s 9 a.txt", "--scale (-s)"},
      {"--scale=two a.txt", "--scale (-s)"},
      {"--quiet=yes a.txt", "--quiet (-q)"},
      {"-o a.pcx -d . a.txt", "--output (-o)"},
      {"-o x.pcx a.txt b.txt", "--output (-o)"},
      {"-o '' a.txt", "--output (-o)"},
      {"-q", "FILE"},
      {"- a.txt -", "standard input (-)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(std::string("pagima ") + c.arguments, "a.txt"), 2) << c.arguments;
    EXPECT_EQ(ErrorLines().size(), 1u) << c.arguments << "\n" << err_;
    EXPECT_EQ(err_.rfind("pagima: ", 0), 0u) << err_;
    EXPECT_NE(err_.find(c.named), std::string::npos) << c.arguments << "\n" << err_;
    EXPECT_EQ(out_, "") << c.arguments;
    EXPECT_EQ(Names(), (std::set<std::string>{"a.txt", "b.txt"})) << c.arguments;
  }
}

// Reports in order, progress only where a person watches, and the worst
// status, from the runner itself with a recording console.
TEST(HostRunner, HelpAndVersionAnswerAtOnce) {
  FakeConsole console;
  Platform platform;
  platform.console = &console;
  EXPECT_EQ(RunHostCommandLine(platform, {"--version"}), kExitConverted);
  EXPECT_EQ(console.Text(), "PAGIMA " PAGIMA_VERSION "\n");
  FakeConsole help;
  platform.console = &help;
  EXPECT_EQ(RunHostCommandLine(platform, {"-q", "--help", "never-read.txt"}), kExitConverted);
  EXPECT_EQ(help.Text().rfind("Usage: pagima [OPTION]... FILE...", 0), 0u);
  EXPECT_EQ(help.host_errors, "");
}

}  // namespace
}  // namespace pagima
