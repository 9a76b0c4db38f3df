/*
 * Checks how a typed DOS path is split into directory, name and extension, how a drive's current
 * directory is reported, and which characters a name may hold. The functions answer through
 * reference parameters, so tests preset these with markers such as 99 or "unchanged" to tell a
 * written result from an untouched one. The fixture supplies the platform, the injected faults and
 * the memory figures; a test that needs another current directory copies the platform and points
 * the copy's files elsewhere. Status -1 means success throughout, 0 means too little memory, and
 * positive values name an error.
 */
#include "files/diva_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "doubles/faulty_files.h"
#include "platform/cp866.h"
#include "tests/drive_fixture.h"
#include "tests/memory_files.h"

namespace pagima {
namespace {

using DivaTest = DriveTest;

// The directory comes back in upper case with a closing backslash, name and extension in lower
// case, and a missing extension as a lone dot. The extension starts at the first dot and is cut to
// four characters with it: ".text" becomes ".tex" and passes, while ".b.c" keeps its second dot
// and is refused.
TEST_F(DivaTest, SplitPathTable) {
  struct Case {
    const char* typed;
    const char* dir;  // nullptr: unusable
    const char* name;
    const char* ext;
    // 5 marks a malformed path; 2 and 3 come from the drive letter. Counted from A as 1, "1" is 49
    // - 64 = -15 and "[" is 91 - 64 = 27, the numbers that the GetDriveDirectory test expects to
    // give 2 and 3.
    std::int16_t status;
  };
  const Case cases[] = {
      {"", "C:\\WORK\\", "", ".", -1},
      {"C:", "C:\\WORK\\", "", ".", -1},
      {"C:\\", "C:\\", "", ".", -1},
      {"C:file.TXT", "C:\\WORK\\", "file", ".txt", -1},
      {"\\Texts\\ReadMe.Txt", "C:\\TEXTS\\", "readme", ".txt", -1},
      {"sub\\*.TXT", "C:\\WORK\\SUB\\", "*", ".txt", -1},
      {"*", "C:\\WORK\\", "*", ".", -1},
      {"report.text", "C:\\WORK\\", "report", ".tex", -1},
      {"abcdefgh.txt", "C:\\WORK\\", "abcdefgh", ".txt", -1},
      {"abcdefghi.txt", "C:\\WORK\\", "abcdefghi", ".txt", 5},
      {"abcdefghi", "C:\\WORK\\", "abcdefghi", ".", 5},
      {"a.b.c", "C:\\WORK\\", "a", ".b.c", 5},
      {"..\\x.txt", "C:\\WORK\\..\\", "x", ".txt", 5},
      {"a\\\\b.txt", "C:\\WORK\\A\\\\", "b", ".txt", 5},
      {"my file.txt", "C:\\WORK\\", "my file", ".txt", 5},
      {"a+b.txt", "C:\\WORK\\", "a+b", ".txt", 5},
      {"C:/x.txt", "C:\\WORK\\", "/x", ".txt", 5},
      {"1:x.txt", nullptr, "x", ".txt", 2},
      {"[:x.txt", nullptr, "x", ".txt", 3},
  };
  for (const Case& c : cases) {
    std::string dir = "?";
    std::string name = "?";
    std::string ext = "?";
    std::int16_t status = 99;
    SplitPath(platform, c.typed, dir, name, ext, status);
    EXPECT_EQ(status, c.status) << c.typed;
    // A row with a bad drive makes no claim about the directory, yet name and extension must still
    // be split.
    if (c.dir) {
      EXPECT_EQ(dir, c.dir) << c.typed;
    }
    EXPECT_EQ(name, c.name) << c.typed;
    EXPECT_EQ(ext, c.ext) << c.typed;
  }
}

TEST_F(DivaTest, SplitPathKeepsCyrillicAndOtherBytesOutOfDirectories) {
  // A name that is accepted rebuilds into one the drive takes.
  std::string dir, name, ext;
  std::int16_t status = 0;
  SplitPath(platform, "d:\\x.txt", dir, name, ext, status);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(name, "x");
  SplitPath(platform, *Utf8ToCp866("Файл.txt"), dir, name, ext, status);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(name, *Utf8ToCp866("Файл"));  // only ASCII letters change case

  // A directory reported in Cyrillic makes every path below it invalid.
  testing::MemoryFiles cyrillic_files;
  cyrillic_files.current_directory = "WORK\\" + *Utf8ToCp866("Тексты");
  // A copy, so that the fixture's own platform keeps its drive while this one reports the Cyrillic
  // directory.
  Platform reported = platform;
  reported.files = &cyrillic_files;
  SplitPath(reported, "x.txt", dir, name, ext, status);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(dir, "C:\\WORK\\" + *Utf8ToCp866("Тексты") + "\\");

  // The drive never reports one: a Cyrillic directory has a Latin alias.
  tree.MakeDir("work/Тексты");
  VirtualDrive cyrillic(tree.Root(), tree.Path("work/Тексты"));
  Platform inside = platform;
  inside.files = &cyrillic;
  SplitPath(inside, "x.txt", dir, name, ext, status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(dir, "C:\\WORK\\TEKSTY~1\\");
}

TEST_F(DivaTest, SplitPathSurvivesBadInput) {
  struct Case {
    // A std::string, because one row holds a NUL byte, which would end a C string after its first
    // letter.
    std::string typed;
    std::int16_t status;
  };
  const Case cases[] = {
      {std::string(300, 'a'), 5},
      {std::string(200, '\\'), 5},
      {"\xFF\xFE\xFD", 5},
      {std::string("a\0b.txt", 7), 5},
      {"\x80:x.txt", 3},
      {":", 5},
      {"\\", -1},
      {"C:\\" + std::string(130, 'x') + "\\y.txt", -1},  // components have no length limit
  };
  for (const Case& c : cases) {
    std::string dir, name, ext;
    std::int16_t status = 99;
    SplitPath(platform, c.typed, dir, name, ext, status);
    EXPECT_EQ(status, c.status) << c.typed;
  }
  // Nothing was created or removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Path("work")), {}), 0);
}

// A failed directory query decides the status but does not stop the split. DOS errors 3, 5, 15 and
// 17 become 1, 2, 3 and 4; the others tried become 6.
TEST_F(DivaTest, SplitPathReportsDirectoryErrorsButStillSplitsTheName) {
  struct Case {
    DosError error;
    std::int16_t status;
  };
  for (const Case c : {Case{3, 1}, Case{5, 2}, Case{15, 3}, Case{17, 4}, Case{2, 6}, Case{31, 6}}) {
    faults.Fail(FileOperation::kCurrentDirectory, c.error);
    std::string dir, name, ext;
    std::int16_t status = 99;
    SplitPath(platform, "Letter.Txt", dir, name, ext, status);
    EXPECT_EQ(status, c.status) << c.error;
    EXPECT_EQ(name, "letter");
    EXPECT_EQ(ext, ".txt");
  }
}

TEST_F(DivaTest, GetDriveDirectory) {
  std::string path = "unchanged";
  std::int16_t status = 99;
  GetDriveDirectory(platform, 0, path, status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(path, "C:\\WORK\\");
  GetDriveDirectory(platform, 3, path, status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(path, "C:\\WORK\\");

  struct Case {
    std::int16_t drive;
    std::int16_t status;
  };
  // Numbers below zero give 2, those of other drives 3. 259 is 256 + 3, so a number cut to its low
  // byte would wrongly pass as drive C.
  for (const Case c : {Case{-1, 2}, Case{-15, 2}, Case{1, 3}, Case{4, 3}, Case{27, 3}, Case{259, 3}}) {
    path = "unchanged";
    GetDriveDirectory(platform, c.drive, path, status);
    EXPECT_EQ(status, c.status) << c.drive;
    EXPECT_EQ(path, "unchanged") << c.drive;
  }

  // The letter of drive 0 is the current drive's.
  faults.ReportCurrentDrive(0);
  GetDriveDirectory(platform, 0, path, status);
  EXPECT_EQ(path, "A:\\WORK\\");

  // At the root the drive reports an empty directory, and the result must be "C:\" with one
  // backslash, not two.
  VirtualDrive at_root(tree.Root(), tree.Root());
  Platform root_platform = platform;
  root_platform.files = &at_root;
  GetDriveDirectory(root_platform, 0, path, status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(path, "C:\\");
}

TEST_F(DivaTest, GetDriveDirectoryMapsDosErrors) {
  struct Case {
    DosError error;
    std::int16_t status;
  };
  for (const Case c : {Case{3, 1}, Case{5, 2}, Case{15, 3}, Case{17, 4}, Case{2, 6}, Case{18, 6}, Case{39, 6}}) {
    faults.Fail(FileOperation::kCurrentDirectory, c.error);
    std::string path = "unchanged";
    std::int16_t status = 99;
    GetDriveDirectory(platform, 0, path, status);
    EXPECT_EQ(status, c.status) << c.error;
    EXPECT_EQ(path, "unchanged");
  }
}

// Both limits must be met: 8192 bytes of general and 1024 of string memory pass, one byte less of
// either gives 0. Splitting the name goes ahead regardless.
TEST_F(DivaTest, MemoryThresholds) {
  struct Case {
    std::uint32_t general;
    std::uint32_t string;
    std::int16_t status;
  };
  for (const Case c : {Case{8191, 1024, 0}, Case{8192, 1023, 0}, Case{0, 0, 0}, Case{8192, 1024, -1}}) {
    memory.general = c.general;
    memory.string = c.string;
    std::string path = "unchanged";
    std::int16_t status = 99;
    GetDriveDirectory(platform, 0, path, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(path, c.status == -1 ? "C:\\WORK\\" : "unchanged");
    std::string dir, name, ext;
    SplitPath(platform, "A.TXT", dir, name, ext, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(name, "a");
  }
  // The two calls are those of the last row, one from GetDriveDirectory and one from SplitPath;
  // the three rows short of memory add none.
  EXPECT_EQ(faults.Calls(FileOperation::kCurrentDirectory), 2u);  // only when memory sufficed
}

// A start of 0 selects the file-name rules: wildcards pass, and the limits are eight characters,
// one dot and three more. "a.text" fails here although SplitPath accepts "report.text", because
// SplitPath shortens the extension.
TEST(CheckFileName, FileNameMode) {
  struct Case {
    const char* name;
    bool accepted;
  };
  const Case cases[] = {
      {".", true},           {"", false},           {"a", true},           {"abcdefgh", true},
      {"abcdefghi", false},  {"abcdefgh.txt", true}, {"abcdefghi.txt", false}, {"a.txt", true},
      {"a.text", false},     {"a.b.c", false},      {"a..b", false},       {"..", false},
      {"a\\b", false},       {"*.*", true},         {"?", true},           {"my file", false},
      {"a+b", false},        {"a:b", false},        {"a/b", false},        {"a,b", false},
      {"a;b", false},        {"a=b", false},        {"a[b]", false},       {"a\"b", false},
      {"\x8F.txt", false},   {"\xFF", false},       {"x.", true},          {".txt", true},
      {"!#$%&'()", true},    {"-@^_`{}~", true},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckFileName(0, c.name) > 0, c.accepted) << c.name;
}

// A start above 0 selects the directory rules and is a position counted from 1. In "C:\*\OK\" the
// "*" is character 4, so a start of 4 meets it and 5 passes it by. Length and number of dots are
// not limited, but wildcards are refused.
TEST(CheckFileName, DirectoryMode) {
  struct Case {
    std::int16_t start;
    const char* name;
    bool accepted;
  };
  const Case cases[] = {
      {3, "C:\\", true},
      {3, "C:\\WORK\\", true},
      {3, "C:\\VERYLONGNAME\\", true},
      {3, "C:\\A.B.C\\", true},
      {3, "C:\\A*\\", false},
      {3, "C:\\A?\\", false},
      {3, "C:\\A\\\\B\\", false},
      {3, "C:\\..\\", false},
      {3, "C:\\MY DIR\\", false},
      {3, "C:\\\x8F\\", false},
      {1, "C:\\", false},      // ":" is examined from position 1
      {5, "C:\\*\\OK\\", true}, // the "*" lies before the start
      {4, "C:\\*\\OK\\", false},
      {10, "C:\\", false},  // nothing to examine
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckFileName(c.start, c.name) > 0, c.accepted) << c.start << " " << c.name;
  }
}

// Places count from 1, which leaves 0 and below for refusal. The directory rules number two lower,
// 21 for "A" against 23 for "a", which fits a set lacking the two wildcards at places 1 and 2.
TEST(CheckFileName, ReturnsThePlaceOfTheLastCharacterInTheAllowedSet) {
  EXPECT_EQ(CheckFileName(0, "*"), 1);
  EXPECT_EQ(CheckFileName(0, "?"), 2);
  EXPECT_EQ(CheckFileName(0, "!"), 3);
  EXPECT_EQ(CheckFileName(0, "a"), 23);
  EXPECT_EQ(CheckFileName(0, "x."), 55);
  EXPECT_EQ(CheckFileName(3, "C:\\"), 54);
  EXPECT_EQ(CheckFileName(3, "C:\\A"), 21);
}

}  // namespace
}  // namespace pagima
