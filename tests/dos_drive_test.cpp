/*
 * Runs a DOS drive C: over a temporary host directory and compares what DOS callers see with what
 * lies on the host. Tests usually lay out files through the tree, act through the drive with DOS
 * names, and then read the tree again. The drive hands out short aliases when it first looks at a
 * directory and remembers them, so the order of creating files and first touching their directory
 * matters in several tests. Handles come from opening or creating a file, serve reads, writes and
 * seeks, and become invalid on closing. Later tests cover host limits, error mapping and replacing
 * files through temporaries.
 */
#include "platform/dos/dos_drive.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "platform/dos/dos_names.h"
#include "tests/drive_fixture.h"

namespace pagima {
namespace {

// The part of a search result that the tests compare; date and time are left out because they
// depend on when the test ran.
struct Found {
  std::string name;
  std::uint8_t attribute;
  std::uint32_t size;
  bool operator==(const Found&) const = default;
};

// Lets a failed comparison print its entries, for example "README.TXT/32/1". The attribute is cast
// because a std::uint8_t would be written as a character.
std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << f.name << "/" << int(f.attribute) << "/" << f.size;
}

// Runs a whole search and returns its hits in the order the drive gives them. Whatever error ends
// the search just ends the list, so a caller that must tell "nothing matched" from "no such
// directory" passes `first` to receive the answer of FindFirst.
std::vector<Found> FindAll(DosFiles& files, const std::string& mask, std::uint8_t attributes, DosError* first = nullptr) {
  std::vector<Found> found;
  FindData area;
  DosError error = files.FindFirst(mask, attributes, area);
  if (first) *first = error;
  while (error == dos_error::kNone) {
    // The entry is copied out because the next FindNext reuses the same area, which also carries
    // the state of the search.
    found.push_back({area.name, area.attribute, area.size});
    error = files.FindNext(area);
  }
  return found;
}

using VirtualDriveTest = DriveTest;

TEST_F(VirtualDriveTest, CurrentDriveAndDirectory) {
  // CurrentDrive counts from A as 0, so C is 2. CurrentDirectory below counts from A as 1 and
  // keeps 0 for the current drive, so there C is 3.
  EXPECT_EQ(drive.CurrentDrive(), 2);
  std::string path = "unchanged";
  EXPECT_EQ(drive.CurrentDirectory(0, path), dos_error::kNone);
  EXPECT_EQ(path, "WORK");
  EXPECT_EQ(drive.CurrentDirectory(3, path), dos_error::kNone);
  EXPECT_EQ(path, "WORK");
  path = "unchanged";
  for (int other : {1, 2, 4, 26, 27, 255}) {
    EXPECT_EQ(drive.CurrentDirectory(static_cast<std::uint8_t>(other), path), dos_error::kInvalidDrive) << other;
  }
  EXPECT_EQ(path, "unchanged");
}

TEST(VirtualDriveSetup, CurrentDirectoryInDosNames) {
  TempTree tree;
  tree.MakeDir("Long Directory/sub");
  std::string path;
  VirtualDrive deep(tree.Root(), tree.Path("Long Directory/sub"));
  ASSERT_EQ(deep.CurrentDirectory(0, path), dos_error::kNone);
  // The alias drops the blank and keeps six letters before the tail: "Long Directory" gives
  // LONGDI~1. The path has neither a drive letter nor outer backslashes, hence the empty text at
  // the root.
  EXPECT_EQ(path, "LONGDI~1\\SUB");
  VirtualDrive at_root(tree.Root(), tree.Root());
  ASSERT_EQ(at_root.CurrentDirectory(0, path), dos_error::kNone);
  EXPECT_EQ(path, "");
}

// A working directory the drive cannot reach is never taken for the root:
// relative names find nothing, names from the root still work.
TEST(VirtualDriveSetup, AnUnreachableCurrentDirectoryIsNoneAtAll) {
  TempTree tree;
  tree.MakeFile("top.txt", "in the root");
  tree.MakeDir("gone");
  // The path is taken while the directory exists and the directory is then removed, so the drives
  // below are built on a current directory that is already gone.
  const std::string gone = tree.Path("gone");
  std::filesystem::remove(gone);
  struct Case {
    const char* what;
    std::string root;
    std::string current;
  };
  const Case cases[] = {
      {"removed", tree.Root(), gone},
      {"outside the drive", tree.Path("work"), tree.Root()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the second row the current directory lies above the drive's root and does hold top.txt;
    // the open must fail all the same, since nothing outside the root belongs to the drive.
    VirtualDrive drive(c.root, c.current);
    std::string path = "unchanged";
    EXPECT_EQ(drive.CurrentDirectory(0, path), dos_error::kPathNotFound);
    FileHandle handle = 0;
    EXPECT_EQ(drive.OpenForReading("TOP.TXT", handle), dos_error::kPathNotFound);
    EXPECT_EQ(drive.Create("NEW.TXT", handle), dos_error::kPathNotFound);
    FindData area;
    EXPECT_EQ(drive.FindFirst("*.*", 0, area), dos_error::kPathNotFound);
  }
  VirtualDrive drive(tree.Root(), gone);
  FileHandle handle = 0;
  // A full path does not need the current directory, so this works on the same kind of drive that
  // refuses relative names.
  ASSERT_EQ(drive.OpenForReading("C:\\TOP.TXT", handle), dos_error::kNone);
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  EXPECT_FALSE(tree.Exists("NEW.TXT"));
}

TEST_F(VirtualDriveTest, ListsHostNamesAsDosNamesWithAttributes) {
  tree.MakeFile("work/readme.txt", "12345");
  tree.MakeFile("work/README.TXT", "1");
  tree.MakeFile("work/Long file name.txt", "abc");
  tree.MakeFile("work/.hidden", "");
  tree.MakeFile("work/Привет.txt", "xy");
  tree.MakeFile("work/locked.dat", "");
  // Without write permission a file carries the read-only bit: 0x20 for archive plus 0x01 gives
  // 0x21 below.
  tree.Chmod("work/locked.dat", 0444);
  tree.MakeDir("work/sub");
  tree.MakeDir("work/.git");

  // 0x3F asks for hidden, system and directory entries as well. A leading dot on the host sets the
  // hidden bit 0x02, so .git comes out as 0x10 + 0x02 = 0x12. Of the two readme files, README.TXT
  // sorts first and keeps its name, and the other takes README~1.TXT; their sizes of 1 and 5 bytes
  // tell them apart.
  const std::vector<Found> all = FindAll(drive, "*.*", 0x3F);
  const std::vector<Found> expected = {
      {".", 0x10, 0},
      {"..", 0x10, 0},
      {"GIT~1", 0x12, 0},
      {"HIDDEN~1", 0x22, 0},
      {"LONGFI~1.TXT", 0x20, 3},
      {"README.TXT", 0x20, 1},
      {"LOCKED.DAT", 0x21, 0},
      {"README~1.TXT", 0x20, 5},
      {"SUB", 0x10, 0},
      {"PRIVET~1.TXT", 0x20, 2},  // in host-name order
  };
  EXPECT_EQ(all, expected);

  // Without their bits, directories and hidden entries stay out.
  const std::vector<Found> files = FindAll(drive, "*.*", 0);
  const std::vector<Found> plain = {{"LONGFI~1.TXT", 0x20, 3},
                                    {"README.TXT", 0x20, 1},
                                    {"LOCKED.DAT", 0x21, 0},
                                    {"README~1.TXT", 0x20, 5},
                                    {"PRIVET~1.TXT", 0x20, 2}};
  EXPECT_EQ(files, plain);
  // The hidden bit adds just the file .hidden. The directory .git is hidden too, but would need
  // the directory bit as well.
  EXPECT_EQ(FindAll(drive, "*.*", dos_attr::kHidden).size(), plain.size() + 1);
}

TEST_F(VirtualDriveTest, RootListsNoDotEntriesAndMasksMatchAsOnWindows) {
  tree.MakeFile("makefile");
  tree.MakeFile("a.txt");
  tree.MakeFile("ab.c");
  EXPECT_EQ(FindAll(drive, "C:\\*.*", 0x10), (std::vector<Found>{{"A.TXT", 0x20, 0}, {"AB.C", 0x20, 0},
                                                                   {"MAKEFILE", 0x20, 0}, {"WORK", 0x10, 0}}));
  EXPECT_EQ(FindAll(drive, "\\*", 0),
            (std::vector<Found>{{"A.TXT", 0x20, 0}, {"AB.C", 0x20, 0}, {"MAKEFILE", 0x20, 0}}));
  // A mask that ends in a dot asks for names without an extension, so A.TXT and AB.C drop out.
  EXPECT_EQ(FindAll(drive, "\\*.", 0), (std::vector<Found>{{"MAKEFILE", 0x20, 0}}));
  EXPECT_EQ(FindAll(drive, "\\makefile.", 0), (std::vector<Found>{{"MAKEFILE", 0x20, 0}}));
  // The current directory is WORK, so ".." leads to the root, where "?" takes one character: A.TXT
  // matches and AB.C does not.
  EXPECT_EQ(FindAll(drive, "..\\?.*", 0), (std::vector<Found>{{"A.TXT", 0x20, 0}}));
  EXPECT_EQ(FindAll(drive, "c:..\\A?.c", 0), (std::vector<Found>{{"AB.C", 0x20, 0}}));
  DosError error = 0;
  // An empty result from an existing directory gives kNoMoreFiles; the searches after it fail on
  // the path or the drive itself.
  EXPECT_TRUE(FindAll(drive, "*.pcx", 0x3F, &error).empty());
  EXPECT_EQ(error, dos_error::kNoMoreFiles);
  FindAll(drive, "nodir\\*.*", 0, &error);
  EXPECT_EQ(error, dos_error::kPathNotFound);
  FindAll(drive, "D:\\*.*", 0, &error);
  EXPECT_EQ(error, dos_error::kInvalidDrive);
  // Going above the root is an error and does not stop at the root.
  FindAll(drive, "C:\\..\\*.*", 0, &error);
  EXPECT_EQ(error, dos_error::kPathNotFound);
  FindData empty;
  // An area that no FindFirst has filled holds no search to continue, so FindNext ends at once.
  EXPECT_EQ(drive.FindNext(empty), dos_error::kNoMoreFiles);
}

TEST_F(VirtualDriveTest, NamesAndAliasesReachHostFilesCaseInsensitively) {
  tree.MakeDir("work/Deep Folder");
  tree.MakeFile("work/Deep Folder/Some Notes.txt", "notes");
  tree.MakeFile("work/Привет.txt", "hello");
  for (const std::string name : {"deepfo~1\\someno~1.txt", "C:\\WORK\\DEEPFO~1\\SOMENO~1.TXT",
                                 "\\work\\.\\deepfo~1\\..\\DeepFo~1\\SomeNo~1.Txt"}) {
    FileHandle handle = 0;
    ASSERT_EQ(drive.OpenForReading(name, handle), dos_error::kNone) << name;
    char buffer[16] = {};
    std::size_t done = 0;
    EXPECT_EQ(drive.Read(handle, buffer, sizeof buffer, done), dos_error::kNone);
    // The drive does not end the buffer with a NUL, so the text is built from the number of bytes
    // read.
    EXPECT_EQ(std::string(buffer, done), "notes");
    EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  }
  FileHandle handle = 0;
  // A Cyrillic name is reached through its Latin alias, in either case.
  ASSERT_EQ(drive.OpenForReading("privet~1.txt", handle), dos_error::kNone);
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  // A trailing dot names the file without extension, as built from a split path.
  tree.MakeFile("work/Makefile", "all:");
  ASSERT_EQ(drive.OpenForReading("C:\\WORK\\makefile.", handle), dos_error::kNone);
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  std::uint8_t attributes = 0;
  // The trailing dot is also accepted on a directory in the middle of a path.
  EXPECT_EQ(drive.GetAttributes("deepfo~1.\\someno~1.txt", attributes), dos_error::kNone);
  // A missing last component gives kFileNotFound, a missing directory before it kPathNotFound.
  EXPECT_EQ(drive.OpenForReading("missing.txt", handle), dos_error::kFileNotFound);
  EXPECT_EQ(drive.OpenForReading("nodir\\x.txt", handle), dos_error::kPathNotFound);
  EXPECT_EQ(drive.OpenForReading("DEEPFO~1", handle), dos_error::kAccessDenied);  // a directory
}

// Where a directory is first listed, numeric tails follow the order of the
// long names, whatever order the directory gives them in ("... 001" is
// OTCHET~1); an entry added later takes the next tail, and the aliases
// already given stay.
TEST_F(VirtualDriveTest, AliasTailsFollowTheOrderOfTheLongNames) {
  const std::string stem = "Отчёт за май ";
  for (const char* number : {"012", "003", "001", "010", "002"}) tree.MakeFile("work/" + stem + number + ".txt");
  // This search is the first look at the directory and fixes the five tails, so it has to run
  // before the sixth file is made.
  const std::vector<Found> first = FindAll(drive, "OTCHET~?.TXT", 0);
  ASSERT_EQ(first.size(), 5u);
  const char* const in_order[] = {"001", "002", "003", "010", "012"};
  for (int i = 0; i < 5; ++i) {
    const std::string alias = "C:\\WORK\\OTCHET~" + std::to_string(i + 1) + ".TXT";
    EXPECT_EQ(drive.HostNameOf(alias), stem + in_order[i] + ".txt") << alias;
  }
  tree.MakeFile("work/" + stem + "000.txt");
  EXPECT_EQ(FindAll(drive, "OTCHET~?.TXT", 0).size(), 6u);
  // "000" sorts before "001", but tails 1 to 5 are taken, so it gets 6 and nothing is renumbered.
  EXPECT_EQ(drive.HostNameOf("C:\\WORK\\OTCHET~6.TXT"), stem + "000.txt");
  EXPECT_EQ(drive.HostNameOf("C:\\WORK\\OTCHET~1.TXT"), stem + "001.txt");
}

TEST_F(VirtualDriveTest, CreateReusesAnExistingMatchOrUsesTheNameAsGiven) {
  tree.MakeFile("work/Report.TXT", "old contents");
  FileHandle handle = 0;
  // The name differs from the file on the disk in case alone. Creating it must empty that file and
  // keep its spelling, not put a second file beside it.
  ASSERT_EQ(drive.Create("REPORT.txt", handle), dos_error::kNone);
  std::size_t done = 0;
  EXPECT_EQ(drive.Write(handle, "new", 3, done), dos_error::kNone);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  EXPECT_EQ(tree.Content("work/Report.TXT"), "new");
  EXPECT_FALSE(tree.Exists("work/REPORT.txt"));

  ASSERT_EQ(drive.Create("C:\\WORK\\picture.pcx", handle), dos_error::kNone);
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  EXPECT_TRUE(tree.Exists("work/picture.pcx"));
  ASSERT_EQ(drive.Create("noext.", handle), dos_error::kNone);
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  EXPECT_TRUE(tree.Exists("work/noext"));

  // Names DOS would not take create nothing.
  for (const std::string& bad : std::vector<std::string>{"", "a+b.txt", "abcdefghi.txt", "a.b.c", "*.pcx", "my file.txt",
                                std::string(200, 'x'), std::string("a\0b", 3), "\xB3.txt", "sub\\x.txt",
                                "\xAF\xE0\xA8\xA2\xA5\xE2.pcx"}) {
    // The rows fail for different reasons, among them a missing directory, a wildcard and an
    // overlong name, so the test asks for some error and no particular one.
    EXPECT_NE(drive.Create(bad, handle), dos_error::kNone) << bad;
  }
  // The three files are Report.TXT, picture.pcx and noext; a fourth would come from one of the
  // refused names.
  EXPECT_EQ(FindAll(drive, "*.*", 0).size(), 3u);
}

TEST_F(VirtualDriveTest, ANewFileOfAKnownStemIsCreatedUnderTheStem) {
  tree.MakeFile("work/Letter to mom.txt", "text");
  tree.MakeFile("work/Letter to mom.PCX", "older picture");
  tree.MakeFile("work/Notes.txt", "notes");
  tree.MakeFile("work/Letterhead logo.pcx", "logo");
  // A tail belongs to the long stem, whatever the extension, so LETTER~1 stands for "Letter to
  // mom" in each row that uses it. With .pcx it finds the existing picture and overwrites it; with
  // .bak there is no such file, and a new one takes the long stem and the typed extension.
  const std::pair<const char*, const char*> cases[] = {
      {"LETTER~1.pcx", "work/Letter to mom.PCX"},  // the older picture of that text
      {"notes.pcx", "work/Notes.pcx"},
      {"C:\\WORK\\letter~1.bak", "work/Letter to mom.bak"},
  };
  for (const auto& [dos, host] : cases) {
    FileHandle handle = 0;
    ASSERT_EQ(drive.Create(dos, handle), dos_error::kNone) << dos;
    std::size_t done = 0;
    EXPECT_EQ(drive.Write(handle, "new", 3, done), dos_error::kNone);
    EXPECT_EQ(drive.Close(handle), dos_error::kNone);
    EXPECT_EQ(tree.Content(host), "new") << dos;
  }
  // "Letterhead logo" shares its first six letters with the letter, so a wrong tail would have
  // overwritten it.
  EXPECT_EQ(tree.Content("work/Letterhead logo.pcx"), "logo");
  EXPECT_EQ(tree.Content("work/Letter to mom.txt"), "text");
  EXPECT_EQ(tree.Content("work/Notes.txt"), "notes");
}

// Once a DOS name has reached an entry it reaches that one or none for the
// rest of the run, whatever happens beside it.
TEST_F(VirtualDriveTest, ANameReachesItsOwnEntryOrNothing) {
  tree.MakeFile("work/Letter to dad.txt", "dad");
  tree.MakeFile("work/Letterhead a.pcx", "a");
  tree.MakeFile("work/Letterhead b.pcx", "b");
  std::uint8_t attributes = 0;
  // This first call fixes the aliases in name order: the text gets LETTER~1, "Letterhead a"
  // LETTER~2 and "Letterhead b" LETTER~3. The tail counts stems, so the first picture is ~2
  // although no LETTER~1.PCX exists.
  ASSERT_EQ(drive.GetAttributes("letter~2.pcx", attributes), dos_error::kNone);
  ASSERT_EQ(drive.Delete("letter~1.txt"), dos_error::kNone);
  EXPECT_FALSE(tree.Exists("work/Letter to dad.txt"));
  // The alias of the deleted text is nobody's now, under every service.
  FileHandle handle = 0;
  EXPECT_EQ(drive.OpenForReading("letter~1.txt", handle), dos_error::kFileNotFound);
  EXPECT_EQ(drive.Delete("letter~1.txt"), dos_error::kFileNotFound);
  EXPECT_EQ(drive.Rename("letter~1.txt", "x.txt"), dos_error::kFileNotFound);
  EXPECT_EQ(drive.GetAttributes("letter~1.txt", attributes), dos_error::kFileNotFound);
  EXPECT_EQ(drive.SetAttributes("letter~1.txt", dos_attr::kReadOnly), dos_error::kFileNotFound);
  // The pictures keep their names, also after a new stem and a deletion.
  tree.MakeFile("work/Letter to gran.txt", "gran");
  // A stamp of its own, so that the drive sees the change on any kernel
  // (file systems stamp in ticks of a few milliseconds).
  tree.SetMtime("work", TempTree::Local(2001, 2, 3, 4, 5, 6));
  // The new text sorts before both pictures. If tails were dealt out again after the directory
  // changed, ~2 and ~3 could shift and this call would delete the wrong file.
  ASSERT_EQ(drive.Delete("letter~2.pcx"), dos_error::kNone);
  EXPECT_FALSE(tree.Exists("work/Letterhead a.pcx"));
  ASSERT_EQ(drive.OpenForReading("letter~3.pcx", handle), dos_error::kNone);
  char buffer[8] = {};
  std::size_t done = 0;
  EXPECT_EQ(drive.Read(handle, buffer, sizeof buffer, done), dos_error::kNone);
  EXPECT_EQ(std::string(buffer, done), "b");
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  // The new text gets ~4 although ~1 and ~2 no longer name anything: a used tail is not handed out
  // again. It is listed first because a blank sorts before the "h" of "Letterhead".
  EXPECT_EQ(FindAll(drive, "*.*", 0), (std::vector<Found>{{"LETTER~4.TXT", 0x20, 4}, {"LETTER~3.PCX", 0x20, 1}}));
}

// A tree with long, blank-containing and Cyrillic names beside 8.3 ones.
void MakeNamedTree(const TempTree& tree) {
  tree.MakeFile("work/notes/a.txt", "a");
  tree.MakeFile("work/My Texts/\u041E\u0442\u0447\u0451\u0442 \u0437\u0430 \u043C\u0430\u0439.txt", "report");
  tree.MakeFile("work/Long Directory/Deep Notes.txt", "deep");
  // Nine letters before the dot are one too many for 8.3, so even this plain name needs an alias,
  // CHANGE~1.TXT.
  tree.MakeFile("work/changelog.txt", "log");
  tree.MakeFile("work/Gr\u00F6\u00DFe notes.txt", "size");
  tree.MakeFile("other/x.txt", "x");
}

// "Отчёт за май.txt" as CP866 and its alias.
const std::string kReportCp866 = "\x8E\xE2\xE7\xF1\xE2 \xA7\xA0 \xAC\xA0\xA9.txt";
const std::string kReportAlias = "OTCHET~1.TXT";

// Typed text may be a host path, absolute or relative to the current directory, or already a DOS
// path. Each directory on the way must exist; the last part may be a mask, which is kept and put
// in upper case. So "notes/a.txt" becomes C:\WORK\NOTES\A.TXT, while a wildcard in a directory or
// a step above the root gives kPathNotFound.
TEST_F(VirtualDriveTest, HostPathsBecomeTheDosPathsOfTheSameEntries) {
  MakeNamedTree(tree);
  struct Case {
    std::string typed;
    DosError error;
    std::string dos;
  };
  const Case cases[] = {
      {"notes/a.txt", dos_error::kNone, "C:\\WORK\\NOTES\\A.TXT"},
      {"notes\\a.txt", dos_error::kNone, "C:\\WORK\\NOTES\\A.TXT"},
      {"changelog.txt", dos_error::kNone, "C:\\WORK\\CHANGE~1.TXT"},
      {"My Texts/*.txt", dos_error::kNone, "C:\\WORK\\MYTEXT~1\\*.TXT"},
      {"My Texts/" + Cp866ToUtf8(kReportCp866), dos_error::kNone, "C:\\WORK\\MYTEXT~1\\" + kReportAlias},
      {"My Texts/" + kReportCp866, dos_error::kFileNotFound, ""},  // not UTF-8: never read as CP866
      {"Long Directory/Deep Notes.txt", dos_error::kNone, "C:\\WORK\\LONGDI~1\\DEEPNO~1.TXT"},
      {"longdi~1\\deepno~1.txt", dos_error::kNone, "C:\\WORK\\LONGDI~1\\DEEPNO~1.TXT"},
      {"Gr\u00F6\u00DFe notes.txt", dos_error::kNone, "C:\\WORK\\GROSSE~1.TXT"},  // UTF-8 with no CP866 form
      {"../other/x.txt", dos_error::kNone, "C:\\OTHER\\X.TXT"},
      {"./notes/../changelog.txt", dos_error::kNone, "C:\\WORK\\CHANGE~1.TXT"},
      {tree.Path("work/notes/a.txt"), dos_error::kNone, "C:\\WORK\\NOTES\\A.TXT"},
      {tree.Path("other/*.txt"), dos_error::kNone, "C:\\OTHER\\*.TXT"},
      {"C:\\WORK\\NOTES\\*.TXT", dos_error::kNone, "C:\\WORK\\NOTES\\*.TXT"},
      {"\\OTHER\\X.TXT", dos_error::kNone, "C:\\OTHER\\X.TXT"},
      {"missing.txt", dos_error::kFileNotFound, ""},
      {"nodir/a.txt", dos_error::kPathNotFound, ""},
      {"nodir/*.txt", dos_error::kPathNotFound, ""},
      {"changelog.txt/a.txt", dos_error::kPathNotFound, ""},
      {"../../x.txt", dos_error::kPathNotFound, ""},
      {"no*s/a.txt", dos_error::kPathNotFound, ""},
      {"notes/", dos_error::kFileNotFound, ""},
      {"D:\\x.txt", dos_error::kInvalidDrive, ""},
  };
  for (const Case& c : cases) {
    std::string dos = "unchanged";
    EXPECT_EQ(drive.DosPathOfHostPath(c.typed, dos), c.error) << c.typed;
    if (c.error != dos_error::kNone) continue;
    EXPECT_EQ(dos, c.dos) << c.typed;
    // The DOS path reaches what the host path names.
    std::uint8_t attributes = 0;
    // A mask names no single entry, so the way back is tried only for results without wildcards.
    if (!HasWildcards(dos)) {
      EXPECT_EQ(drive.GetAttributes(dos, attributes), dos_error::kNone) << dos;
    }
  }
}

// The path is rewritten component by component: an alias becomes the host's long name in CP866,
// while dots, masks and the drive prefix stay as typed. "longdi~1\..\change~1.txt" therefore keeps
// its "..". From the first component that cannot be found, the remaining text is copied unchanged.
TEST_F(VirtualDriveTest, LongFormWritesTheHostNamesOfAliasedEntries) {
  MakeNamedTree(tree);
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\WORK\\change~1.txt", "C:\\WORK\\changelog.txt"},
      {"C:\\WORK\\LONGDI~1\\deepno~1.txt", "C:\\WORK\\Long Directory\\Deep Notes.txt"},
      {"C:\\WORK\\MYTEXT~1\\" + AsciiLower(kReportAlias), "C:\\WORK\\My Texts\\" + kReportCp866},
      {"C:\\WORK\\NOTES\\a.txt", "C:\\WORK\\NOTES\\a.txt"},  // 8.3 directories stay as given
      {"C:\\work\\notes\\A.TXT", "C:\\work\\notes\\a.txt"},  // the file as it is spelt on the disk
      {"longdi~1\\..\\change~1.txt", "Long Directory\\..\\changelog.txt"},
      {"\\OTHER\\.\\x.txt", "\\OTHER\\.\\x.txt"},
      {"C:\\WORK\\GROSSE~1.TXT", "C:\\WORK\\GROSSE~1.TXT"},  // no CP866 form: the alias stays
      {"C:\\WORK\\MISSING.TXT", "C:\\WORK\\MISSING.TXT"},
      {"C:\\NODIR\\LONGDI~1\\X", "C:\\NODIR\\LONGDI~1\\X"},  // nothing after a miss is looked up
      {"C:\\WORK\\CHANGE~1.TXT\\X", "C:\\WORK\\changelog.txt\\X"},
      {"C:\\WORK\\LONGDI~1\\*.TXT", "C:\\WORK\\Long Directory\\*.TXT"},
      {"C:\\", "C:\\"},
      {"D:\\LONGDI~1", "D:\\LONGDI~1"},
  };
  for (const auto& [dos, long_form] : cases) EXPECT_EQ(drive.LongPathName(dos), long_form) << dos;
}

// The drive's search matches a mask against both names of every entry.
TEST_F(VirtualDriveTest, ASearchMatchesLongAndShortNames) {
  for (const char* name : {"meeting notes.txt", "notes.txt", "changelog.txt", "ab.txt", "abc.txt",
                           "Letter to mom.txt", "Makefile", "My Texts/письмо.txt", "My Texts/Pismo.txt"}) {
    tree.MakeFile(std::string("work/") + name, name);
  }
  struct Case {
    std::string mask;
    std::vector<std::string> found;  // DOS names, in host-name order
  };
  // "meeting*.txt" can match by the long name alone, since the alias MEETIN~1.TXT lacks the "G";
  // "LETTER~1.TXT" can match by the alias alone. An entry is still listed once when both names
  // match, as with "*.*".
  const Case cases[] = {
      {"notes.txt", {"NOTES.TXT"}},
      {"NOTES.TXT", {"NOTES.TXT"}},
      {"*notes.txt", {"MEETIN~1.TXT", "NOTES.TXT"}},
      {"meeting*.txt", {"MEETIN~1.TXT"}},
      {"a?.txt", {"AB.TXT"}},
      {"*.*", {"LETTER~1.TXT", "MAKEFILE", "MYTEXT~1", "AB.TXT", "ABC.TXT", "CHANGE~1.TXT", "MEETIN~1.TXT",
               "NOTES.TXT"}},
      {"*", {"LETTER~1.TXT", "MAKEFILE", "MYTEXT~1", "AB.TXT", "ABC.TXT", "CHANGE~1.TXT", "MEETIN~1.TXT",
             "NOTES.TXT"}},
      {"*.", {"MAKEFILE", "MYTEXT~1"}},
      {"LETTER~1.TXT", {"LETTER~1.TXT"}},
      {"letter to*", {"LETTER~1.TXT"}},
      {"C:\\WORK\\MYTEXT~1\\*.txt", {"PISMO.TXT", "PISMO~1.TXT"}},
      {"mytext~1\\" + *Utf8ToCp866("П*.txt"), {"PISMO~1.TXT"}},
      {"\\WORK\\MYTEXT~1\\pismo~1.txt", {"PISMO~1.TXT"}},
      {"*.pcx", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    // Directories are asked for so that MYTEXT~1 shows up. That also brings in the "." and ".."
    // entries, which the table does not list and the loop drops.
    for (const Found& entry : FindAll(drive, c.mask, dos_attr::kDirectory)) {
      if (entry.name != "." && entry.name != "..") found.push_back(entry.name);
    }
    EXPECT_EQ(found, c.found) << c.mask;
  }
}

// The host does not hold root to permission bits, so a test run as root would pass these calls
// through if the drive left the check to the host. The drive has to look at the read-only
// attribute itself.
TEST_F(VirtualDriveTest, ReadOnlyRulesHoldEvenForRoot) {
  tree.MakeFile("work/locked.txt", "keep me");
  tree.Chmod("work/locked.txt", 0444);
  FileHandle handle = 0;
  EXPECT_EQ(drive.Create("locked.txt", handle), dos_error::kAccessDenied);
  EXPECT_EQ(drive.Delete("locked.txt"), dos_error::kAccessDenied);
  EXPECT_EQ(drive.Rename("locked.txt", "other.txt"), dos_error::kAccessDenied);
  ASSERT_EQ(drive.OpenForReading("locked.txt", handle), dos_error::kNone);
  // Preset to 9, so that the check for 0 below proves that a refused write sets the count.
  std::size_t done = 9;
  EXPECT_EQ(drive.Write(handle, "x", 1, done), dos_error::kAccessDenied);
  EXPECT_EQ(drive.Write(handle, "", 0, done), dos_error::kAccessDenied);  // would truncate
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  EXPECT_EQ(tree.Content("work/locked.txt"), "keep me");
  EXPECT_FALSE(tree.Exists("work/other.txt"));

  std::uint8_t attributes = 0;
  ASSERT_EQ(drive.GetAttributes("locked.txt", attributes), dos_error::kNone);
  EXPECT_EQ(attributes, 0x21);
  // Setting attributes without the read-only bit gives the owner write permission back, which is
  // what lets the delete below succeed.
  ASSERT_EQ(drive.SetAttributes("locked.txt", dos_attr::kArchive), dos_error::kNone);
  EXPECT_NE(tree.Mode("work/locked.txt") & S_IWUSR, 0u);
  ASSERT_EQ(drive.GetAttributes("locked.txt", attributes), dos_error::kNone);
  EXPECT_EQ(attributes, 0x20);
  EXPECT_EQ(drive.Delete("locked.txt"), dos_error::kNone);
  EXPECT_FALSE(tree.Exists("work/locked.txt"));

  tree.MakeFile("work/free.txt", "x");
  tree.Chmod("work/free.txt", 0666);
  ASSERT_EQ(drive.SetAttributes("free.txt", dos_attr::kReadOnly | dos_attr::kArchive), dos_error::kNone);
  // Read-only takes the write bits from owner, group and others and leaves the read bits: 0666
  // becomes 0444.
  EXPECT_EQ(tree.Mode("work/free.txt"), 0444u);
  EXPECT_EQ(drive.SetAttributes("free.txt", dos_attr::kVolumeLabel), dos_error::kAccessDenied);
  EXPECT_EQ(drive.SetAttributes("free.txt", dos_attr::kDirectory), dos_error::kAccessDenied);
  EXPECT_EQ(drive.GetAttributes("nothere.txt", attributes), dos_error::kFileNotFound);
}

// The steps build on each other: a.txt survives three refused renames and is then moved into sub,
// and "short" is the renamed long directory. A rename never replaces an existing file, reports
// another drive as such, and treats a target name DOS would not take as a path that is not found.
TEST_F(VirtualDriveTest, DeleteAndRename) {
  tree.MakeFile("work/a.txt", "a");
  tree.MakeFile("work/b.txt", "b");
  tree.MakeDir("work/sub");
  tree.MakeDir("work/Long Name Dir");
  EXPECT_EQ(drive.Rename("a.txt", "b.txt"), dos_error::kAccessDenied);
  EXPECT_EQ(drive.Rename("a.txt", "D:c.txt"), dos_error::kNotSameDevice);
  EXPECT_EQ(drive.Rename("a.txt", "c+.txt"), dos_error::kPathNotFound);
  EXPECT_EQ(drive.Rename("a.txt", "sub\\Moved.txt"), dos_error::kNone);
  EXPECT_EQ(tree.Content("work/sub/Moved.txt"), "a");
  // The target name already matches the source itself, which must not count as an existing file in
  // the way.
  EXPECT_EQ(drive.Rename("sub\\moved.txt", "sub\\MOVED.TXT"), dos_error::kNone);  // case only
  EXPECT_TRUE(tree.Exists("work/sub/MOVED.TXT"));
  EXPECT_EQ(drive.Rename("longna~1", "short"), dos_error::kNone);
  EXPECT_TRUE(tree.Exists("work/short"));
  EXPECT_EQ(drive.Rename("short", "sub\\short"), dos_error::kAccessDenied);  // directories stay put
  EXPECT_EQ(drive.Rename("nothere.txt", "x.txt"), dos_error::kFileNotFound);
  EXPECT_EQ(drive.Delete("sub"), dos_error::kAccessDenied);
  // Delete does not expand masks: "*.txt" is looked up as a name, and b.txt survives for the
  // rename below.
  EXPECT_EQ(drive.Delete("*.txt"), dos_error::kFileNotFound);
  EXPECT_EQ(drive.Rename("b.txt", "plain."), dos_error::kNone);
  EXPECT_EQ(tree.Content("work/plain"), "b");
  EXPECT_EQ(drive.Delete("plain."), dos_error::kNone);
  EXPECT_FALSE(tree.Exists("work/plain"));
}

TEST_F(VirtualDriveTest, TimeStampsInLocalTimeWithThe1980Floor) {
  tree.MakeFile("work/old.txt");
  tree.SetMtime("work/old.txt", TempTree::Local(1975, 6, 1, 12, 0, 0));
  tree.MakeFile("work/new.txt");
  tree.SetMtime("work/new.txt", TempTree::Local(1999, 12, 21, 13, 5, 8));
  FindData area;
  ASSERT_EQ(drive.FindFirst("old.txt", 0, area), dos_error::kNone);
  // A DOS date packs year - 1980, month and day into 7, 4 and 5 bits. 1975 cannot be expressed, so
  // the stamp becomes 1 January 1980, 0 shifted by 9 plus 32 plus 1, at midnight.
  EXPECT_EQ(area.date, (1 << 5) | 1);
  EXPECT_EQ(area.time, 0);
  ASSERT_EQ(drive.FindFirst("new.txt", 0, area), dos_error::kNone);
  EXPECT_EQ(area.date, (19 << 9) | (12 << 5) | 21);
  // Seconds are stored halved in five bits, so 8 seconds appear as 4 and odd seconds cannot be
  // kept.
  EXPECT_EQ(area.time, (13 << 11) | (5 << 5) | 4);

  FileHandle handle = 0;
  ASSERT_EQ(drive.OpenForReading("old.txt", handle), dos_error::kNone);
  const std::uint16_t date = (26 << 9) | (7 << 5) | 4;   // 2006-07-04
  const std::uint16_t time = (23 << 11) | (59 << 5) | 29;  // 23:59:58
  // A handle opened for reading is enough to set the time.
  ASSERT_EQ(drive.SetFileTime(handle, date, time), dos_error::kNone);
  std::uint16_t got_date = 0;
  std::uint16_t got_time = 0;
  ASSERT_EQ(drive.GetFileTime(handle, got_date, got_time), dos_error::kNone);
  EXPECT_EQ(got_date, date);
  EXPECT_EQ(got_time, time);
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  EXPECT_EQ(tree.Mtime("work/old.txt"), TempTree::Local(2006, 7, 4, 23, 59, 58));
}

TEST_F(VirtualDriveTest, LinksAreFollowedAndUnexaminableEntriesSkipped) {
  tree.MakeFile("target.txt", "0123456789");
  ASSERT_EQ(::symlink(tree.Path("target.txt").c_str(), tree.Path("work/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink(tree.Path("none").c_str(), tree.Path("work/dangling.txt").c_str()), 0);
  ASSERT_EQ(::symlink(tree.Root().c_str(), tree.Path("work/up").c_str()), 0);
  ASSERT_EQ(::mkfifo(tree.Path("work/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("loop", tree.Path("work/loop").c_str()), 0);
  // Links show the size and kind of what they point to: 10 bytes for the target, a directory for
  // "up". The dangling link, the pipe and the link that points to itself do not appear.
  EXPECT_EQ(FindAll(drive, "*.*", 0x10),
            (std::vector<Found>{{".", 0x10, 0}, {"..", 0x10, 0}, {"LINK.TXT", 0x20, 10}, {"UP", 0x10, 0}}));
  FileHandle handle = 0;
  EXPECT_EQ(drive.OpenForReading("dangling.txt", handle), dos_error::kFileNotFound);
  EXPECT_EQ(drive.OpenForReading("pipe", handle), dos_error::kFileNotFound);
  EXPECT_EQ(drive.OpenForReading("loop\\x", handle), dos_error::kPathNotFound);
  ASSERT_EQ(drive.OpenForReading("up\\target.txt", handle), dos_error::kNone);
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  // Creating over the dangling link's name creates nothing where it
  // points: the link loses its name to a new file. A pipe is refused.
  ASSERT_EQ(drive.Create("dangling.txt", handle), dos_error::kNone);
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  EXPECT_FALSE(tree.Exists("none"));
  struct stat info {};
  // lstat looks at the name itself and does not follow a link, so a regular file here proves that
  // the link was replaced.
  ASSERT_EQ(::lstat(tree.Path("work/dangling.txt").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(drive.Create("pipe", handle), dos_error::kAccessDenied);
}

TEST_F(VirtualDriveTest, HandleTableHasALimit) {
  tree.MakeFile("work/a.txt", "a");
  tree.MakeFile("work/keep.txt", "keep");
  std::vector<FileHandle> handles;
  for (std::size_t i = 0; i < VirtualDrive::kMaxOpenFiles; ++i) {
    FileHandle handle = 0;
    ASSERT_EQ(drive.OpenForReading("a.txt", handle), dos_error::kNone);
    handles.push_back(handle);
  }
  EXPECT_EQ(handles.front(), VirtualDrive::kFirstHandle);
  FileHandle handle = 0;
  EXPECT_EQ(drive.OpenForReading("a.txt", handle), dos_error::kTooManyOpenFiles);
  // With the table full, Create must fail before it touches the disk. Were the file opened first,
  // keep.txt would already be empty and new.txt would exist.
  EXPECT_EQ(drive.Create("keep.txt", handle), dos_error::kTooManyOpenFiles);
  EXPECT_EQ(drive.Create("new.txt", handle), dos_error::kTooManyOpenFiles);
  EXPECT_EQ(tree.Content("work/keep.txt"), "keep");
  EXPECT_FALSE(tree.Exists("work/new.txt"));
  EXPECT_EQ(drive.Close(handles[3]), dos_error::kNone);
  EXPECT_EQ(drive.Close(handles[3]), dos_error::kInvalidHandle);
  ASSERT_EQ(drive.OpenForReading("a.txt", handle), dos_error::kNone);
  // The closed slot is the one free place in the table, so the next open must get the same number.
  EXPECT_EQ(handle, handles[3]);
}

TEST_F(VirtualDriveTest, HandleOperations) {
  FileHandle handle = 0;
  ASSERT_EQ(drive.Create("data.bin", handle), dos_error::kNone);
  std::size_t done = 0;
  ASSERT_EQ(drive.Write(handle, "0123456789", 10, done), dos_error::kNone);
  std::uint32_t position = 0;
  std::uint32_t length = 0;
  ASSERT_EQ(drive.Length(handle, length), dos_error::kNone);
  EXPECT_EQ(length, 10u);
  ASSERT_EQ(drive.Seek(handle, -4, SeekOrigin::kEnd, position), dos_error::kNone);
  // Ten bytes less 4 from the end is position 6, which leaves "6789" to read.
  EXPECT_EQ(position, 6u);
  char buffer[8] = {};
  ASSERT_EQ(drive.Read(handle, buffer, 8, done), dos_error::kNone);
  EXPECT_EQ(std::string(buffer, done), "6789");
  ASSERT_EQ(drive.Seek(handle, 3, SeekOrigin::kStart, position), dos_error::kNone);
  ASSERT_EQ(drive.Seek(handle, 2, SeekOrigin::kCurrent, position), dos_error::kNone);
  EXPECT_EQ(position, 5u);
  // From position 5 a step of -6 would land at -1, before the start of the file.
  EXPECT_EQ(drive.Seek(handle, -6, SeekOrigin::kCurrent, position), dos_error::kSeekError);
  // 0x100000000 is one more than a 32-bit position can hold. Both refused seeks must leave the
  // position at 5, because the cut below depends on it.
  EXPECT_EQ(drive.Seek(handle, 0x100000000LL, SeekOrigin::kStart, position), dos_error::kSeekError);
  ASSERT_EQ(drive.Write(handle, "", 0, done), dos_error::kNone);  // cuts the file here
  ASSERT_EQ(drive.Length(handle, length), dos_error::kNone);
  EXPECT_EQ(length, 5u);
  ASSERT_EQ(drive.Close(handle), dos_error::kNone);
  EXPECT_EQ(tree.Content("work/data.bin"), "01234");
  // None of these numbers has an open file behind it at this point, and each service must say so.
  for (FileHandle bad : std::vector<FileHandle>{0, 4, 5, 99}) {
    EXPECT_EQ(drive.Read(bad, buffer, 1, done), dos_error::kInvalidHandle);
    EXPECT_EQ(drive.Write(bad, buffer, 1, done), dos_error::kInvalidHandle);
    EXPECT_EQ(drive.Seek(bad, 0, SeekOrigin::kStart, position), dos_error::kInvalidHandle);
    EXPECT_EQ(drive.Length(bad, length), dos_error::kInvalidHandle);
  }
}

TEST_F(VirtualDriveTest, ReadsAtOffsetsLeaveThePositionAlone) {
  tree.MakeFile("work/data.bin", "0123456789");
  FileHandle handle = 0;
  ASSERT_EQ(drive.OpenForReading("data.bin", handle), dos_error::kNone);
  std::uint32_t position = 0;
  ASSERT_EQ(drive.Seek(handle, 2, SeekOrigin::kStart, position), dos_error::kNone);
  char buffer[8] = {};
  std::size_t done = 0;
  ASSERT_EQ(drive.ReadAt(handle, 7, buffer, 8, done), dos_error::kNone);
  EXPECT_EQ(std::string(buffer, done), "789");  // fewer at the end of the file
  ASSERT_EQ(drive.ReadAt(handle, 0, buffer, 4, done), dos_error::kNone);
  EXPECT_EQ(std::string(buffer, done), "0123");
  // Offset 12 lies past the ten bytes of the file; that is no error, just a read of 0 bytes.
  ASSERT_EQ(drive.ReadAt(handle, 12, buffer, 4, done), dos_error::kNone);
  EXPECT_EQ(done, 0u);
  ASSERT_EQ(drive.Read(handle, buffer, 3, done), dos_error::kNone);
  // The position is still 2 from the seek, so three bytes from there are "234"; a ReadAt that
  // moved it would show here.
  EXPECT_EQ(std::string(buffer, done), "234");
  ASSERT_EQ(drive.Close(handle), dos_error::kNone);
  EXPECT_EQ(drive.ReadAt(handle, 0, buffer, 1, done), dos_error::kInvalidHandle);
}

// Holds the process's file-size limit at `bytes`, with SIGXFSZ ignored, so
// that growing a file past it fails as on a full disk; the limit and the
// signal's handling are put back when it goes out of scope.
class FileSizeLimit {
 public:
  // Ignoring the signal comes first, since SIGXFSZ ends the process by default when a write passes
  // the limit. Once ignored, the write fails with EFBIG instead.
  explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    rlimit small = saved_;
    // Only the soft limit is lowered. Lowering the hard one could not be undone by an ordinary
    // process, and the destructor has to raise the limit again.
    small.rlim_cur = bytes;
    held_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    // The limit goes back before the signal handler, so there is no moment with a low limit and
    // the default action. It is restored only if it was really changed.
    if (held_) ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }
  // A copy would put the limit and the handler back a second time, possibly while another object
  // still relies on them.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // False when the limit could not be read or set. Tests assert it, because without the limit the
  // write would succeed and the test would prove nothing.
  bool held() const { return held_; }

 private:
  rlimit saved_{};
  void (*handler_)(int);
  bool held_ = false;
};

TEST_F(VirtualDriveTest, AWriteThatDoesNotFitReportsDiskFullWithWhatWasWritten) {
  FileHandle handle = 0;
  ASSERT_EQ(drive.Create("full.bin", handle), dos_error::kNone);
  // The host refuses to grow a file past the size limit, as a full disk does.
  const std::string data(1500, 'x');
  std::size_t done = 0;
  DosError error = dos_error::kNone;
  {
    // The inner block keeps the limit short: it covers the write alone and is lifted before the
    // results are checked, so other files the process writes are not affected.
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.held());
    error = drive.Write(handle, data.data(), data.size(), done);
  }
  EXPECT_EQ(error, dos_error::kDiskFull);
  // Of 1500 bytes the first 1000 fit, and the count reports them along with the error; the file
  // keeps them too.
  EXPECT_EQ(done, 1000u);
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  EXPECT_EQ(tree.Content("work/full.bin"), data.substr(0, 1000));
}

// Room reserved ahead reads as zeros until the write of 0 bytes cuts the
// file behind what was written; a reservation the host refuses leaves the
// file as it was, and a handle for reading reserves nothing.
TEST_F(VirtualDriveTest, ReservedRoomIsCutBackAndARefusedReservationChangesNothing) {
  FileHandle handle = 0;
  ASSERT_EQ(drive.Create("room.bin", handle), dos_error::kNone);
  std::size_t done = 0;
  ASSERT_EQ(drive.Write(handle, "abc", 3, done), dos_error::kNone);
  // Reserving extends the file to 4096 bytes but leaves the position at 3. The next two bytes
  // therefore follow "abc", and the write of 0 bytes cuts the file at position 5.
  ASSERT_EQ(drive.Reserve(handle, 4096), dos_error::kNone);
  std::uint32_t length = 0;
  ASSERT_EQ(drive.Length(handle, length), dos_error::kNone);
  EXPECT_EQ(length, 4096u);
  ASSERT_EQ(drive.Write(handle, "de", 2, done), dos_error::kNone);
  ASSERT_EQ(drive.Write(handle, "", 0, done), dos_error::kNone);
  ASSERT_EQ(drive.Length(handle, length), dos_error::kNone);
  EXPECT_EQ(length, 5u);

  DosError refused = dos_error::kNone;
  {
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.held());
    // 1 << 20 is 1048576 bytes, far above the limit of 1000, so the host refuses to make the room.
    refused = drive.Reserve(handle, 1 << 20);
  }
  EXPECT_EQ(refused, dos_error::kDiskFull);
  ASSERT_EQ(drive.Length(handle, length), dos_error::kNone);
  EXPECT_EQ(length, 5u);
  ASSERT_EQ(drive.Close(handle), dos_error::kNone);
  EXPECT_EQ(tree.Content("work/room.bin"), "abcde");

  ASSERT_EQ(drive.OpenForReading("room.bin", handle), dos_error::kNone);
  EXPECT_EQ(drive.Reserve(handle, 4096), dos_error::kAccessDenied);
  EXPECT_EQ(drive.Close(handle), dos_error::kNone);
  EXPECT_EQ(tree.Content("work/room.bin"), "abcde");
}

TEST_F(VirtualDriveTest, LargeFilesReportTheirSize) {
  tree.MakeFile("work/big.dat");
  // truncate sets the length without writing data, so the test gets a file of over a gigabyte at
  // little cost.
  ASSERT_EQ(::truncate(tree.Path("work/big.dat").c_str(), 1234567890), 0);
  const auto found = FindAll(drive, "big.dat", 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 1234567890u);
}

// Several host errors share one DOS error: a full disk, an exceeded quota and a file past the size
// limit are all kDiskFull. EINVAL stands for an error with no closer match and becomes
// kGeneralFailure.
TEST(VirtualDriveErrors, HostErrorsMapToDosErrors) {
  const std::map<int, DosError> expected = {
      {ENOENT, dos_error::kFileNotFound},       {ENOTDIR, dos_error::kPathNotFound},
      {EACCES, dos_error::kAccessDenied},       {EPERM, dos_error::kAccessDenied},
      {EMFILE, dos_error::kTooManyOpenFiles},   {ENOMEM, dos_error::kInsufficientMemory},
      {EXDEV, dos_error::kNotSameDevice},       {EROFS, dos_error::kWriteProtected},
      {ENOSPC, dos_error::kDiskFull},           {EDQUOT, dos_error::kDiskFull},
      {EFBIG, dos_error::kDiskFull},            {ENXIO, dos_error::kDriveNotReady},
      {EINVAL, dos_error::kGeneralFailure},
  };
  for (const auto& [error, dos] : expected) EXPECT_EQ(DosErrorOfErrno(error), dos) << error;
  // For EIO the second argument decides the answer, so the same host error can be reported as a
  // read or as a write fault, depending on the caller.
  EXPECT_EQ(DosErrorOfErrno(EIO, dos_error::kWriteFault), dos_error::kWriteFault);
  EXPECT_EQ(DosErrorOfErrno(EIO, dos_error::kReadFault), dos_error::kReadFault);
}

}  // namespace
}  // namespace pagima

namespace pagima {
namespace {

// A failure carries the host's words for its cause (the process test of a
// file-size limit shows them where several host causes share one DOS
// error), and a file is named as a user of the host writes it.
TEST_F(VirtualDriveTest, FailuresKeepTheHostsReasonAndHostPath) {
  tree.MakeFile("work/Long name.txt", "x");
  tree.MakeFile("other.txt", "y");
  FileHandle handle = 0;
  const DosError missing = drive.OpenForReading("C:\\WORK\\NONE.TXT", handle);
  ASSERT_EQ(missing, dos_error::kFileNotFound);
  EXPECT_EQ(drive.HostReason(missing), "No such file or directory");
  // A DOS error the last host failure does not explain has its usual words.
  EXPECT_EQ(drive.HostReason(dos_error::kDiskFull), "No space left on device");

  // A file in the current directory is named relative to it, one elsewhere by its full host path.
  // An alias becomes the long name, and a name that does not exist keeps its typed spelling.
  const std::pair<const char*, std::string> paths[] = {
      {"C:\\WORK\\LONGNA~1.TXT", "Long name.txt"},
      {"C:\\WORK\\gone.txt", "gone.txt"},
      {"C:\\OTHER.TXT", tree.Root() + "/other.txt"},
  };
  for (const auto& [dos, host] : paths) EXPECT_EQ(drive.HostPathOf(dos), host) << dos;
}

// Many drives of one process replacing files of one directory at the same
// moment, with named temporaries: with a series each, no drive tries a name
// another holds, and every replacement is made and committed. (From one
// series, each drive took the names the drives before it held, and the
// ninth ran out of tries.)
TEST(VirtualDriveSetup, DrivesWritingSideBySideNameTheirTemporariesApart) {
  TempTree tree;
  // More than nine, so that drives sharing one series would run out of tries.
  constexpr unsigned kDrives = 12;
  std::vector<std::unique_ptr<VirtualDrive>> drives;
  std::vector<FileHandle> handles(kDrives);
  for (unsigned i = 0; i < kDrives; ++i) {
    drives.push_back(std::make_unique<VirtualDrive>(tree.Root(), tree.Path("work")));
    drives.back()->UseNamedTemporaries(true);
    // The series has to be set before CreateReplacement, which is where the temporary gets its
    // name.
    drives.back()->UseTemporarySeries(i);
    ASSERT_EQ(drives.back()->CreateReplacement("P" + std::to_string(i) + ".PCX", handles[i]), dos_error::kNone) << i;
  }
  // Commits wait until all twelve replacements are open. Committing inside the first loop would
  // free each temporary's name before the next drive looked for one, and no names could clash.
  for (unsigned i = 0; i < kDrives; ++i) ASSERT_EQ(drives[i]->CommitReplacement(handles[i]), dos_error::kNone) << i;
  std::set<std::string> expected;
  for (unsigned i = 0; i < kDrives; ++i) expected.insert("P" + std::to_string(i) + ".PCX");
  // The directory must hold the twelve final names and nothing else, so a temporary left behind
  // fails the test as well.
  EXPECT_EQ(tree.Names("work"), expected);
}

}  // namespace
}  // namespace pagima
