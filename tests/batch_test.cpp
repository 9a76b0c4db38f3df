// Batch runs over a virtual drive: naming, limits, messages, exit statuses,
// the sources that must survive, and the failures that end the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "batch_fixture.h"
#include "convert/glyph_table.h"
#include "doubles/fake_console.h"
#include "doubles/faulty_files.h"
#include "pcx_test_support.h"

namespace pagima {
namespace {

// The mask picks a.txt and b.txt and leaves c.doc alone. The first text is also checked pixel by
// pixel, so a picture of the right size with wrong contents still fails.
TEST_F(BatchTest, ConvertsEveryMatchBesideItsSource) {
  tree.MakeFile("work/a.txt", "Hello\r\nworld!\r\n");
  tree.MakeFile("work/b.txt", "x");
  tree.MakeFile("work/c.doc", "not matched");
  EXPECT_EQ(Run("/d *.txt"), kExitConverted);
  EXPECT_TRUE(tree.Exists("work/a.pcx"));
  EXPECT_TRUE(tree.Exists("work/b.pcx"));
  EXPECT_FALSE(tree.Exists("work/c.pcx"));
  std::vector<std::string> out = Output();
  // Sorting makes the comparison independent of the order in which the directory hands out the two
  // files.
  std::sort(out.begin(), out.end());
  EXPECT_EQ(out, (std::vector<std::string>{"C:\\WORK\\a.txt  100%", "C:\\WORK\\b.txt  100%"}));

  const GlyphTable glyphs = testing::LoadedGlyphTable(1);
  const testing::Picture a = PictureAt("work/a.pcx");
  ASSERT_TRUE(a.ok) << a.error;
  // The longest line, "world!", has 6 characters of 8 pixels, giving 48. Two lines of 12 pixels
  // give a height of 24.
  EXPECT_EQ(a.width, 48);
  EXPECT_EQ(a.height, 24);
  EXPECT_EQ(a.white, testing::ExpectedPixels(glyphs, {"Hello", "world!"}));
}

TEST_F(BatchTest, MaskWithADirectoryWritesIntoThatDirectory) {
  tree.MakeDir("texts");
  tree.MakeFile("texts/letter.txt", "abc\r\n");
  // Directory and mask are typed in upper case while the disk holds lower case, so the lookup must
  // ignore case. The report then shows the directory as C:\TEXTS but the file name as it is spelt
  // on the disk.
  EXPECT_EQ(Run("/K C:\\TEXTS\\*.TXT"), kExitConverted);
  EXPECT_TRUE(tree.Exists("texts/letter.pcx"));
  EXPECT_FALSE(tree.Exists("work/letter.pcx"));
  EXPECT_EQ(Output(), std::vector<std::string>{"C:\\TEXTS\\letter.txt  100%"});
}

TEST_F(BatchTest, ANameWithoutExtensionGetsPcxAppended) {
  tree.MakeFile("work/readme", "abc\r\n");
  EXPECT_EQ(Run("/w readme"), kExitConverted);
  EXPECT_TRUE(tree.Exists("work/readme.pcx"));
  const testing::Picture p = PictureAt("work/readme.pcx");
  ASSERT_TRUE(p.ok) << p.error;
  // Three characters of 8 pixels: the line end adds nothing to the width.
  EXPECT_EQ(p.width, 24);
}

TEST_F(BatchTest, LimitsAndEmptyFilesAreReportedAndSkipped) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // empty: converted
  };
  const std::string too_many = Cp866("Слишком много строк!");
  const std::string too_wide = Cp866("Символов в строке больше 4095!");
  const std::string empty = Cp866("Файл `C:\\WORK\\t.txt` пустой!");
  const Case cases[] = {
      {"2730 lines", Lines(2730, "x"), ""},
      {"2731 lines", Lines(2731, "x"), too_many},
      {"4095 characters", std::string(4095, 'x'), ""},
      {"4096 characters", "a\r\n" + std::string(4096, 'x') + "\r\n", too_wide},
      {"too long and too wide", Lines(2731, std::string(4096, 'x')), too_many},
      {"a few megabytes without a line break", std::string(3u << 20, 'x'), too_wide},
      {"empty", "", empty},
      {"Ctrl-Z first", "\x1A" "abc\r\n", empty},
      {"only empty lines", "\r\n\r\n\r\n", empty},
      {"blank lines around text", "\r\n  x\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console = FakeConsole();
    tree.MakeFile("work/t.txt", c.text);
    tree.MakeFile("work/t.pcx", "an older picture");
    const int status = Run("/D T.TXT");
    if (c.message.empty()) {
      EXPECT_EQ(status, kExitConverted);
      EXPECT_TRUE(PictureAt("work/t.pcx").ok);
    } else {
      EXPECT_EQ(status, kExitSkippedOrNotFound);
      // Refusals go to the error stream; the output has nothing of them.
      EXPECT_EQ(console.errors, "\nC:\\WORK\\t.txt\n" + c.message + "\n");
      EXPECT_EQ(console.Text(), "");
      // No new picture was written, and the older one stays as it was.
      EXPECT_EQ(tree.Content("work/t.pcx"), "an older picture");
    }
  }
}

TEST_F(BatchTest, TheLargestTextGivesTheLargestPicture) {
  // Both limits are reached at once, which gives the greatest width and height a picture can have
  // here.
  tree.MakeFile("work/big.txt", Lines(2730, std::string(4095, 'x')));
  EXPECT_EQ(Run("/D big.txt"), kExitConverted);
  const std::string content = tree.Content("work/big.pcx");
  // A PCX header is 128 bytes long. The assertion stops the test before the offsets below could
  // read past the end of a shorter file.
  ASSERT_GE(content.size(), 128u);
  // PCX header words are little-endian. The casts to unsigned char keep a byte of 0x80 or more
  // from being sign-extended and spoiling the sum.
  const auto word = [&](std::size_t o) {
    return static_cast<unsigned char>(content[o]) | (static_cast<unsigned char>(content[o + 1]) << 8);
  };
  // Offsets 8 and 10 hold the last column and the last row, counted from zero: 4095 * 8 - 1 =
  // 32759 and 2730 * 12 - 1 = 32759.
  EXPECT_EQ(word(8), 32759);
  EXPECT_EQ(word(10), 32759);
  // Offset 66 holds the bytes per row: 32760 pixels at one bit each are 4095 bytes.
  EXPECT_EQ(word(66), 4095);
}

TEST_F(BatchTest, APictureIsNeverTakenAsItsOwnSource) {
  tree.MakeFile("work/a.txt", "abc\r\n");
  tree.MakeFile("work/old.pcx", "a picture that must survive");
  // Named on its own it is refused with a message...
  EXPECT_EQ(Run("/D OLD.PCX"), kExitSkippedOrNotFound);
  EXPECT_EQ(console.errors,
            "\nC:\\WORK\\old.pcx\n" + Cp866("Файл `C:\\WORK\\old.pcx` уже является картинкой PCX!") + "\n");
  // ...matched by a mask, run after run, it is passed over without a word.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    console = FakeConsole();
    EXPECT_EQ(Run("/D *.*"), kExitConverted);
    EXPECT_EQ(Output(), std::vector<std::string>{"C:\\WORK\\a.txt  100%"});
    EXPECT_TRUE(PictureAt("work/a.pcx").ok);
  }
  EXPECT_EQ(tree.Content("work/old.pcx"), "a picture that must survive");
}

// Texts with long names beside unrelated pictures whose names begin alike:
// each text gets its own picture and no other file changes.
TEST_F(BatchTest, LongNamedTextsNeverTouchTheirNeighbours) {
  tree.MakeFile("work/Letter to dad.txt", "Dear dad\r\n");
  tree.MakeFile("work/Letter to mom.txt", "Dear mom\r\n");
  tree.MakeFile("work/Letterhead a.pcx", "bystander a");
  tree.MakeFile("work/Letterhead b.pcx", "bystander b");
  // All four names start with the same six letters, so names shortened to that length would no
  // longer tell texts and bystanders apart.
  EXPECT_EQ(Run("/D *.txt"), kExitConverted);
  EXPECT_EQ(tree.Content("work/Letterhead a.pcx"), "bystander a");
  EXPECT_EQ(tree.Content("work/Letterhead b.pcx"), "bystander b");
  EXPECT_EQ(tree.Content("work/Letter to dad.txt"), "Dear dad\r\n");
  EXPECT_EQ(tree.Content("work/Letter to mom.txt"), "Dear mom\r\n");
  const GlyphTable glyphs = testing::LoadedGlyphTable(1);
  // The pairs deduce to const char* on both sides, so literals of different lengths still form one
  // list.
  for (const auto& [picture, line] : {std::pair{"work/Letter to dad.pcx", "Dear dad"},
                                      std::pair{"work/Letter to mom.pcx", "Dear mom"}}) {
    const testing::Picture decoded = PictureAt(picture);
    ASSERT_TRUE(decoded.ok) << picture << ": " << decoded.error;
    EXPECT_EQ(decoded.white, testing::ExpectedPixels(glyphs, {line})) << picture;
  }
  // Four files were made and two pictures added. A seventh entry would be a stray file, and a
  // fifth or fewer would mean that something was lost or overwritten.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Path("work")), {}), 6);
}

// "a b.text" and "a b.texture" share a stem but cannot share a DOS name:
// the second is named, and pictured, as a whole.
TEST_F(BatchTest, TextsOfOneStemWhoseExtensionsBeginAlikeGetAPictureEach) {
  tree.MakeFile("work/a b.text", "first\r\n");
  tree.MakeFile("work/a b.texture", "second\r\n");
  // Neither long name ends in ".tex". The mask reaches them through the three-letter extension of
  // their DOS names, which is the same for both.
  EXPECT_EQ(Run("/D *.tex"), kExitConverted) << console.Text();
  const GlyphTable glyphs = testing::LoadedGlyphTable(1);
  // The first text has its extension replaced. The second keeps its whole name and has .pcx
  // appended, since "a b.pcx" is already the picture of the first.
  for (const auto& [picture, line] : {std::pair{"work/a b.pcx", "first"}, std::pair{"work/a b.texture.pcx", "second"}}) {
    const testing::Picture decoded = PictureAt(picture);
    ASSERT_TRUE(decoded.ok) << picture << ": " << decoded.error;
    EXPECT_EQ(decoded.white, testing::ExpectedPixels(glyphs, {line})) << picture;
  }
}

TEST_F(BatchTest, TheReportNamesFilesAsTheUserKnowsThem) {
  tree.MakeFile("work/Letter to mom.txt", "Dear mom\r\n");
  tree.MakeFile("work/Empty notes.txt", "");
  tree.MakeFile("work/\u041E\u0442\u0447\u0451\u0442 \u0437\u0430 \u043C\u0430\u0439.txt", "May\r\n");
  tree.MakeFile("work/Old picture.pcx", "not a text");
  tree.MakeFile("work/a.txt", "a\r\n");
  EXPECT_EQ(Run("/D *.*"), kExitSkippedOrNotFound);
  std::vector<std::string> out = Output();
  std::sort(out.begin(), out.end());
  std::vector<std::string> expected = {
      "C:\\WORK\\Letter to mom.txt  100%",
      "C:\\WORK\\a.txt  100%",
      Cp866("C:\\WORK\\Отчёт за май.txt  100%"),
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(out, expected);
  EXPECT_EQ(ErrorLines(), (std::vector<std::string>{"C:\\WORK\\Empty notes.txt",
                                                    Cp866("Файл `C:\\WORK\\Empty notes.txt` пустой!")}));
  EXPECT_TRUE(PictureAt("work/\u041E\u0442\u0447\u0451\u0442 \u0437\u0430 \u043C\u0430\u0439.pcx").ok);
  EXPECT_EQ(tree.Content("work/Old picture.pcx"), "not a text");
}

TEST_F(BatchTest, HostPathsOnTheCommandLineReachTheirFiles) {
  tree.MakeFile("work/meeting notes.txt", "minutes\r\n");
  tree.MakeFile("work/changelog.txt", "log\r\n");
  tree.MakeFile("work/notes/a.txt", "a\r\n");
  tree.MakeFile("work/My Texts/Draft one.txt", "one\r\n");
  tree.MakeFile("work/My Texts/Draft two.txt", "two\r\n");
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"/D meeting notes.txt", {"work/meeting notes.pcx"}},
      {"/D changelog.txt", {"work/changelog.pcx"}},
      {"/k " + tree.Path("work/notes/a.txt"), {"work/notes/a.pcx"}},
      {"/W My Texts/*.txt", {"work/My Texts/Draft one.pcx", "work/My Texts/Draft two.pcx"}},
      {"/D ../work/notes/a.txt", {"work/notes/a.pcx"}},
      {"/D NOTES\\A.TXT", {"work/notes/a.pcx"}},
  };
  for (const auto& [tail, pictures] : cases) {
    for (const std::string& picture : pictures) std::filesystem::remove(tree.Path(picture));
    console = FakeConsole();
    EXPECT_EQ(Run(tail), kExitConverted) << tail << "\n" << console.Text();
    for (const std::string& picture : pictures) EXPECT_TRUE(PictureAt(picture).ok) << tail << ": " << picture;
  }
  console = FakeConsole();
  EXPECT_EQ(Run("/D no such file.txt"), kExitSkippedOrNotFound);
  EXPECT_EQ(console.errors, "File not found or access error!\n");
  EXPECT_EQ(console.Text(), "");
}

// A mask on the command line reaches the long names as well as the short
// ones, and only the texts it names.
TEST_F(BatchTest, MasksOnTheCommandLineMatchLongNames) {
  for (const char* name : {"meeting notes.txt", "notes.txt", "changelog.txt", "ab.txt", "abc.txt"}) {
    tree.MakeFile(std::string("work/") + name, "text\r\n");
  }
  // "*" may stand for nothing, so *notes.txt also takes notes.txt. "?" takes one character here,
  // so a?.txt matches ab.txt but not abc.txt. A lone "*" also matches names that have an
  // extension. The expected lists are in sorted order.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"/D *notes.txt", {"meeting notes.pcx", "notes.pcx"}},
      {"/D meeting*.txt", {"meeting notes.pcx"}},
      {"/D a?.txt", {"ab.pcx"}},
      {"/D *", {"ab.pcx", "abc.pcx", "changelog.pcx", "meeting notes.pcx", "notes.pcx"}},
  };
  for (const auto& [tail, pictures] : cases) {
    console = FakeConsole();
    EXPECT_EQ(Run(tail), kExitConverted) << tail << "\n" << console.Text();
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path("work"))) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".pcx") continue;
      written.push_back(name);
      // Each picture is removed once noted. Left in place, it would be counted again in the next
      // case as if that run had written it.
      std::filesystem::remove(entry.path());
    }
    // A directory iterator promises no order, so the names are sorted before they are compared
    // with the list.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, pictures) << tail;
  }
}

// Masks and names as a Windows or DOS user types them: "a.*" takes a name
// without extension, a final dot after an extension is not significant, a
// name is found in any letter case, and a mask may be as long as the long
// name it is to reach, whatever the directory's length.
TEST_F(BatchTest, MasksAndNamesReachTheirFilesInEveryForm) {
  const std::string long_name(241, 'a');
  for (const std::string& name : {std::string("a"), std::string("long name"), std::string("b.txt"),
                                   std::string("notes.txt"), long_name}) {
    tree.MakeFile("work/" + name, "text\r\n");
  }
  tree.MakeFile("work/Notes", "not a text of these masks");
  const std::pair<std::string, std::set<std::string>> cases[] = {
      {"/D a.*", {"a.pcx"}},
      {"/D long name.*", {"long name.pcx"}},
      {"/D LONGNA~1.*", {"long name.pcx"}},
      {"/D *.txt.", {"b.pcx", "notes.pcx"}},
      {"/D *.TXT..", {"b.pcx", "notes.pcx"}},
      {"/D NOTES.TXT", {"notes.pcx"}},
      {"/D Notes.Txt", {"notes.pcx"}},
      {"/D notes.txt.", {"notes.pcx"}},
      {"/D " + std::string(112, 'a') + "*", {long_name + ".pcx"}},
      {"/D " + std::string(240, 'a') + "?", {long_name + ".pcx"}},
      {"/D " + long_name, {long_name + ".pcx"}},
  };
  for (const auto& [tail, pictures] : cases) {
    console = FakeConsole();
    EXPECT_EQ(RunProgram(platform, tail, tail), kExitConverted) << tail << "\n" << console.Text();
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path("work"))) {
      if (entry.path().extension() != ".pcx") continue;
      written.insert(entry.path().filename().string());
      std::filesystem::remove(entry.path());
    }
    EXPECT_EQ(written, pictures) << tail;
  }
}

// A text whose picture's name would be longer than the host takes (a
// 255-byte name with a short extension): the picture is named with the
// message of its failure and the host's reason, and the run goes on with
// the next text.
TEST_F(BatchTest, APictureNameTooLongForTheHostIsReportedAndTheRunGoesOn) {
  const std::string text = std::string(253, 'y') + ".c";
  tree.MakeFile("work/" + text, "long\r\n");
  tree.MakeFile("work/zz.c", "short\r\n");
  platform.files = &drive;  // the host's own reasons, without the fault injector
  for (const std::string& tail : {"/D " + text, std::string("/D *.c")}) {
    console = FakeConsole();
    EXPECT_EQ(RunProgram(platform, tail, tail), kExitSkippedOrNotFound) << tail;
    // Named by the long name it would have had, not its alias yyyyyy~1.pcx.
    const std::string picture = std::string(253, 'y') + ".pcx";
    EXPECT_NE(console.errors.find("\\" + picture + "\n<14,4>File access error<reset>\n"), std::string::npos)
        << console.errors;
    EXPECT_NE(console.errors.find("\npagima: " + picture + ": File name too long\n"), std::string::npos)
        << console.errors;
  }
  EXPECT_TRUE(PictureAt("work/zz.pcx").ok);
  EXPECT_EQ(tree.Names("work"), (std::set<std::string>{text, "zz.c", "zz.pcx"}));
}

// A path with "." and ".." in it is reported as the path it reaches.
TEST_F(BatchTest, PathsWithDotsAreReportedAsThePathReached) {
  tree.MakeFile("work/notes/a.txt", "a\r\n");
  tree.MakeFile("work/notes/empty.txt", "");
  for (const std::string typed : {"notes/../notes/./empty.txt", "NOTES\\..\\NOTES\\.\\EMPTY.TXT",
                                  "./notes/../../work/notes/empty.txt"}) {
    console = FakeConsole();
    const std::string tail = "/D " + typed;
    EXPECT_EQ(RunProgram(platform, tail, tail), kExitSkippedOrNotFound) << typed;
    const std::string reports = console.Text() + console.errors;
    EXPECT_NE(reports.find("C:\\WORK\\NOTES\\empty.txt` "), std::string::npos) << reports;
    EXPECT_EQ(reports.find(".."), std::string::npos) << reports;
  }
}

TEST_F(BatchTest, ALinuxTextIsDrawnAsOneLineWithAHintAfterIt) {
  tree.MakeFile("work/unix.txt", "ab\ncd\n");
  tree.MakeFile("work/dos.txt", "ab\r\ncd\r\n");
  tree.MakeFile("work/mixed.txt", "ab\ncd\r\n");
  EXPECT_EQ(Run("/D unix.txt"), kExitConverted);
  const testing::Picture unix_picture = PictureAt("work/unix.pcx");
  ASSERT_TRUE(unix_picture.ok) << unix_picture.error;
  // The line feeds are drawn as characters of their own: the expected picture is one line of six
  // characters, "ab", LF, "cd", LF.
  EXPECT_EQ(unix_picture.white,
            testing::ExpectedPixels(testing::LoadedGlyphTable(1), {std::string("ab\ncd\n")}));
  // The hint goes to the error stream only. The report line and the exit status are those of any
  // converted text.
  EXPECT_EQ(console.Text(), "C:\\WORK\\unix.txt  100%\n");
  EXPECT_EQ(console.errors,
            "Note: this text has Linux line ends (LF without CR), so it was drawn as one line; convert it first "
            "with unix2dos (from the package dos2unix) or sed 's/$/\\r/', or draw a UTF-8 or ASCII text with /U.\n");
  // A single CR LF is enough to silence the hint: mixed.txt contains a bare line feed as well, yet
  // nothing is written to the errors.
  for (const char* tail : {"/D dos.txt", "/D mixed.txt"}) {
    console = FakeConsole();
    EXPECT_EQ(Run(tail), kExitConverted);
    EXPECT_EQ(console.errors, "") << tail;
  }
}

TEST_F(BatchTest, NothingFoundIsReportedWithBeepAndPause) {
  // The pause keeps the line readable on a terminal; a log needs none.
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    console = FakeConsole();
    console.error_terminal = terminal;
    sound = FakeSound();
    const double start = clock.Now();
    EXPECT_EQ(Run("/D *.txt"), kExitSkippedOrNotFound);
    EXPECT_EQ(console.errors, "File not found or access error!\n");
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(sound.Count(0), 1);
    EXPECT_EQ(clock.Now() >= start + 2.0, terminal);
  }
}

// A fatal failure: its message, the status, and what is left on the disk.
struct FatalCase {
  const char* what;
  void (*arrange)(TempTree&, FaultyFiles&);
  const char* file;  // named on the line before the message
  const char* message;
  const char* reason;  // the host's words, on the line after it
};

const FatalCase kFatalCases[] = {
    {"write-protected older picture",
     [](TempTree& tree, FaultyFiles&) {
       tree.MakeFile("work/a.pcx", "old");
       // On POSIX systems a read-only file can still be replaced by a rename, because that depends
       // on the directory's permissions. The older picture's own mode must therefore be respected
       // for this case to fail as expected.
       tree.Chmod("work/a.pcx", 0444);
     },
     "C:\\WORK\\a.pcx", "File access error", "Permission denied"},
    {"disk full while writing",
     [](TempTree&, FaultyFiles& faults) { faults.FailWriteAfterBytes(1000); }, "C:\\WORK\\a.pcx", "Out of disk space", "No space left on device"},
    {"disk full reported as a short write",
     [](TempTree&, FaultyFiles& faults) { faults.FailWriteAfterBytes(1000, dos_error::kNone); }, "C:\\WORK\\a.pcx",
     "Out of disk space", "No space left on device"},
    {"read fault while measuring",
     [](TempTree&, FaultyFiles& faults) { faults.FailAfterCalls(FileOperation::kRead, 1, dos_error::kReadFault); },
     "C:\\WORK\\a.txt", "Device I/O error", "Input/output error"},
    // The first read at an offset only asks whether the drive has them.
    {"read fault while drawing",
     [](TempTree&, FaultyFiles& faults) { faults.FailAfterCalls(FileOperation::kReadAt, 1, dos_error::kReadFault); },
     "C:\\WORK\\a.txt", "Device I/O error", "Input/output error"},
    {"too many open files",
     [](TempTree&, FaultyFiles& faults) {
       // The text has already been opened by now, so the error is reported against the picture
       // that could not be created.
       faults.Fail(FileOperation::kCreateReplacement, dos_error::kTooManyOpenFiles);
     },
     "C:\\WORK\\a.pcx", "Device I/O error", "Too many open files"},
    {"read-only file system",
     [](TempTree&, FaultyFiles& faults) { faults.Fail(FileOperation::kCreateReplacement, dos_error::kWriteProtected); },
     "C:\\WORK\\a.pcx", "File access error", "Read-only file system"},
    {"text vanished before it was drawn",
     [](TempTree&, FaultyFiles& faults) { faults.FailAfterCalls(FileOperation::kOpenForReading, 1, dos_error::kFileNotFound); },
     "C:\\WORK\\a.txt", "Bad file name", "No such file or directory"},
    {"source cannot be opened",
     [](TempTree&, FaultyFiles& faults) { faults.Fail(FileOperation::kOpenForReading, dos_error::kAccessDenied); },
     "C:\\WORK\\a.txt", "File access error", "Permission denied"},
    {"picture cannot be created",
     [](TempTree&, FaultyFiles& faults) { faults.Fail(FileOperation::kCreateReplacement, dos_error::kAccessDenied); },
     "C:\\WORK\\a.pcx", "File access error", "Permission denied"},
    {"out of memory",
     [](TempTree&, FaultyFiles& faults) { faults.Fail(FileOperation::kCreateReplacement, dos_error::kInsufficientMemory); },
     "C:\\WORK\\a.pcx", "Out of memory", "Cannot allocate memory"},
    {"picture cannot be put in place",
     [](TempTree&, FaultyFiles& faults) { faults.Fail(FileOperation::kCommitReplacement, dos_error::kWriteFault); },
     "C:\\WORK\\a.pcx", "Device I/O error", "Input/output error"},
};

TEST_F(BatchTest, FailuresEndTheRunWithTheirMessageAndNoPartialPicture) {
  for (const FatalCase& c : kFatalCases) {
    SCOPED_TRACE(c.what);
    faults.Heal();
    console = FakeConsole();
    tree.Chmod("work", 0755);
    if (tree.Exists("work/a.pcx")) {
      tree.Chmod("work/a.pcx", 0644);
      std::filesystem::remove(tree.Path("work/a.pcx"));
    }
    tree.MakeFile("work/a.txt", Lines(200, "The quick brown fox jumps over the lazy dog"));
    tree.MakeFile("work/a.pcx", "old");
    c.arrange(tree, faults);
    EXPECT_EQ(Run("/D A.TXT"), kExitFatal);
    // The DOS message, and the host's line with the file as a host path
    // relative to the working directory.
    const std::string host_name = std::string(c.file).substr(std::string("C:\\WORK\\").size());
    EXPECT_EQ(console.errors, std::string("\n") + c.file + "\n<14,4>" + c.message + "<reset>\n" + "pagima: " +
                                  host_name + ": " + c.reason + "\n");
    // The older picture is untouched; never a picture cut short, nothing
    // else beside the text.
    EXPECT_EQ(tree.Content("work/a.pcx"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Path("work")),
                            std::filesystem::directory_iterator()),
              2)
        << "a file was left beside the text";
    EXPECT_EQ(tree.Content("work/a.txt"), Lines(200, "The quick brown fox jumps over the lazy dog"));
  }
}

// Names typed on a shell, as the host hands them over: the file that holds
// the name exactly is that file; "*" and "?" make a mask only when no file
// holds the name; blanks are part of a name, and so is a carriage return.
TEST_F(BatchTest, TypedNamesReachExactlyTheirOwnFile) {
  struct Case {
    const char* what;
    std::string typed;  // the name argument, bytes as the host gives them
    int status;
    std::set<std::string> pictures;
  };
  const std::string raw = "\x80";  // no UTF-8, but CP866 reads it as А
  const Case cases[] = {
      {"raw bytes", raw + ".txt", kExitConverted, {raw + ".pcx"}},
      {"raw bytes no file holds, though CP866 reads them as a name that exists", "\x81.txt",
       kExitSkippedOrNotFound, {}},
      {"a mask of raw bytes", "\x81*.txt", kExitSkippedOrNotFound, {}},
      {"the UTF-8 name those bytes read as", "А.txt", kExitConverted, {"А.pcx"}},
      {"a literal question mark", "what?.txt", kExitConverted, {"what?.pcx"}},
      {"a question mark as a mask", "wh?ts.txt", kExitConverted, {"whats.pcx"}},
      {"a literal star", "star*.txt", kExitConverted, {"star*.pcx"}},
      {"a star as a mask", "sta*.txt", kExitConverted, {"star*.pcx", "starry.pcx"}},
      {"a blank that pads nothing", "a .txt", kExitSkippedOrNotFound, {}},
      {"a carriage return inside the name", "a.txt\rc.txt", kExitSkippedOrNotFound, {}},
      {"a carriage return in a name that exists", "b.txt\rd.txt", kExitConverted, {"b.txt\rd.pcx"}},
  };
  for (const char* name : {"А.txt", "Б.txt", "what?.txt", "whats.txt", "star*.txt", "starry.txt", "a.txt", "c.txt",
                           "b.txt\rd.txt", "b.txt", "d.txt"}) {
    tree.MakeFile(std::string("work/") + name, std::string(name) + "\r\n");
  }
  tree.MakeFile("work/" + raw + ".txt", "raw\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console = FakeConsole();
    const std::string host_tail = "/D " + c.typed;
    EXPECT_EQ(RunProgram(platform, Utf8ToCp866(host_tail).value_or(host_tail), host_tail), c.status) << console.Text();
    std::set<std::string> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path("work"))) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".pcx")) {
        pictures.insert(name);
        std::filesystem::remove(entry.path());
      }
    }
    EXPECT_EQ(pictures, c.pictures);
  }
}

// Control characters in a name reach no console line raw: the report, a
// refusal and a fatal report write them in caret form, so a name cannot
// recolour or retitle the terminal or overwrite a line. The names on the
// disk keep their bytes.
TEST_F(BatchTest, ControlCharactersInNamesAreShownInCaretForm) {
  struct Case {
    const char* what;
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"escape sequence", "a\x1b[31mred.txt", "a^[[31mred.txt"},
      {"window title", "t\x1b]0;owned\x07.txt", "t^[]0;owned^G.txt"},
      {"carriage return", "over\rwrite.txt", "over^Mwrite.txt"},
      {"backspace", "back\bspace.txt", "back^Hspace.txt"},
      {"line feed", "two\nlines.txt", "two^Jlines.txt"},
      {"delete", "del\x7f.txt", "del^?.txt"},
  };
  const auto raw_control = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && byte != '\n') || byte == 0x7f;
    });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string host_tail = "/D " + c.name;
    const auto run = [&] { return RunProgram(platform, Utf8ToCp866(host_tail).value_or(host_tail), host_tail); };
    // Converted: the report line.
    faults.Heal();
    console = FakeConsole();
    tree.MakeFile("work/" + c.name, "text\r\n");
    EXPECT_EQ(run(), kExitConverted);
    EXPECT_EQ(console.Text(), "C:\\WORK\\" + c.shown + "  100%\n");
    // Refused: the name line and the message that names the file.
    console = FakeConsole();
    tree.MakeFile("work/" + c.name, "");
    EXPECT_EQ(run(), kExitSkippedOrNotFound);
    EXPECT_EQ(console.errors, "\nC:\\WORK\\" + c.shown + "\n" + Cp866("Файл `C:\\WORK\\") + c.shown +
                                  Cp866("` пустой!") + "\n");
    // Failed: the fatal report names the file.
    console = FakeConsole();
    tree.MakeFile("work/" + c.name, "text\r\n");
    faults.Fail(FileOperation::kOpenForReading, dos_error::kReadFault);
    EXPECT_EQ(run(), kExitFatal);
    EXPECT_EQ(console.errors, "\nC:\\WORK\\" + c.shown + "\n<14,4>Device I/O error<reset>\npagima: " + c.shown +
                                  ": Input/output error\n");
    EXPECT_FALSE(raw_control(console.Text() + console.errors));
    EXPECT_TRUE(tree.Exists("work/" + c.name));
    std::filesystem::remove(tree.Path("work/" + c.name));
  }
}

// Messages that say what happened, each once: a file is named as it is
// spelt on the disk (the two of a case pair apart), a dot-file named on
// its own is converted, and a refused Linux text still gets the hint.
TEST_F(BatchTest, MessagesSayWhatHappened) {
  tree.MakeFile("work/README.TXT", "upper\r\n");
  tree.MakeFile("work/readme.txt", "lower, longer\r\n");
  EXPECT_EQ(Run("/D README.TXT"), kExitConverted);
  EXPECT_EQ(Output(), std::vector<std::string>{"C:\\WORK\\README.TXT  100%"});
  console = FakeConsole();
  EXPECT_EQ(Run("/D readme.txt"), kExitConverted);
  EXPECT_EQ(Output(), std::vector<std::string>{"C:\\WORK\\readme.txt  100%"});

  console = FakeConsole();
  tree.MakeFile("work/.notes.txt", "hidden notes\r\n");
  EXPECT_EQ(Run("/D .notes.txt"), kExitConverted) << console.Text();
  EXPECT_TRUE(PictureAt("work/.notes.pcx").ok);

  // 500 lines ended by line feeds alone read as one line of 5500 characters.
  console = FakeConsole();
  std::string linux_text;
  for (int i = 0; i < 500; ++i) linux_text += "short line\n";
  tree.MakeFile("work/linux.txt", linux_text);
  EXPECT_EQ(Run("/D linux.txt"), kExitSkippedOrNotFound);
  EXPECT_EQ(console.errors.find("\nC:\\WORK\\linux.txt\n" + Cp866("Символов в строке больше 4095!") + "\n"), 0u);
  EXPECT_NE(console.errors.find("unix2dos"), std::string::npos) << console.errors;
}

// Memory that runs out while the host lists a directory is out of memory,
// not a file that cannot be found or reached.
TEST_F(BatchTest, MemoryRunningOutWhileListingIsOutOfMemory) {
  tree.MakeFile("work/a.txt", "a\r\n");
  faults.Fail(FileOperation::kFindFirst, dos_error::kInsufficientMemory);
  EXPECT_EQ(Run("/D *.txt"), kExitFatal);
  EXPECT_EQ(console.Text(), "");
  EXPECT_EQ(console.errors, "\n*.TXT\n<14,4>Out of memory<reset>\npagima: *.TXT: Cannot allocate memory\n");
  EXPECT_FALSE(tree.Exists("work/a.pcx"));
}

}  // namespace
}  // namespace pagima
