/*
 * Runs the directory listing and the file attribute and time routines against a real temporary
 * tree mounted as drive C:. Calls pass through a fault injector, which can force DOS errors and
 * counts operations, so the tests can also prove that a refused request never reached the disk.
 * Results come back in two ways: a status, where -1 is success and -2 a filled array, and in/out
 * arguments that carry a request in and an answer out.
 */
#include "files/fatr_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/fake_memory.h"
#include "doubles/faulty_files.h"
#include "tests/drive_fixture.h"

namespace pagima {
namespace {

// The vertical line of code page 437, which frames the fields of a line.
const std::string kBar = "\xB3";

class FatrTest : public DriveTest {
 protected:
  // C:\WORK holds readme.txt (1234 bytes, 1999-12-21 13:05:08), notes.txt,
  // a read-only locked.txt, a hidden .secret and the directory sub.
  void SetUp() override {
    tree.MakeFile("work/readme.txt", std::string(1234, 'r'));
    // Writing the file stamps it with the present time, so the stamp is set afterwards. The
    // seconds are even because DOS stores them in steps of two.
    tree.SetMtime("work/readme.txt", TempTree::Local(1999, 12, 21, 13, 5, 8));
    tree.MakeFile("work/notes.txt", "n");
    tree.MakeFile("work/locked.txt", "l");
    // Has to follow MakeFile, which needs to open the file for writing.
    tree.Chmod("work/locked.txt", 0444);
    tree.MakeFile("work/.secret", "s");
    tree.MakeDir("work/sub");
  }

  // Runs the listing into an array 0..20 whose unused slots hold "-".
  std::vector<std::string> List(std::int16_t capacity, std::int16_t level, std::uint16_t flags,
                                const std::string& mask, std::int16_t& status) {
    BoundedArray<std::string> result(0, 20);
    for (int i = 0; i <= 20; ++i) result[i] = "-";
    // Goes in as the capacity and comes back as the number of lines stored.
    std::int16_t count = capacity;
    // A value that no test expects, so a listing that forgets to set the status is noticed.
    status = 99;
    ListDirectory(platform, result, count, level, flags, mask, status);
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(result[i]);
    // Lines start at slot 1. Slot 0 and the slots beyond the count must keep their "-", so partial
    // results left behind by a failed listing are caught here for every caller.
    EXPECT_EQ(result[0], "-");
    for (int i = count + 1; i <= 20; ++i) EXPECT_EQ(result[i], "-") << i;
    return lines;
  }
  std::vector<std::string> List(std::uint16_t flags, const std::string& mask, std::int16_t& status) {
    return List(20, 1, flags, mask, status);
  }
};

TEST_F(FatrTest, LineFormatsByLevel) {
  std::int16_t status = 0;
  // Fields of 12, 6, 9, 8 and 10 characters and six bars make 51. Level 2 ends after the
  // attributes (1+12+1+6+1 = 21) and level 3 after the size (21+9+1 = 31). Level 1 is the bare
  // padded name.
  const std::string full = kBar + "readme.txt  " + kBar + "A....." + kBar + "1234     " + kBar + "13:05:08" + kBar +
                           "21/12/1999" + kBar;
  ASSERT_EQ(full.size(), 51u);
  struct Case {
    std::int16_t level;
    std::string line;
  };
  // Levels outside 1 to 4 give the full line, like 4.
  const Case cases[] = {
      {1, "readme.txt  "},
      {2, full.substr(0, 21)},
      {3, full.substr(0, 31)},
      {4, full},
      {0, full},
      {5, full},
      {-7, full},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(List(5, c.level, 0, "readme.txt", status), std::vector<std::string>{c.line}) << c.level;
    EXPECT_EQ(status, -1);
  }
}

TEST_F(FatrTest, AttributeFieldsAndCases) {
  std::int16_t status = 0;
  EXPECT_EQ(List(5, 2, 0x3F, "locked.txt", status), std::vector<std::string>{kBar + "locked.txt  " + kBar + "A....R" + kBar});
  // Directories are listed in upper case and files in lower case, whatever case the mask uses.
  EXPECT_EQ(List(5, 2, 0x3F, "sub", status), std::vector<std::string>{kBar + "SUB         " + kBar + ".P...." + kBar});
  // The leading dot makes the host file hidden, and its name is shown in a short 8.3 form.
  EXPECT_EQ(List(5, 3, 0x3F, "secret~1", status),
            std::vector<std::string>{kBar + "secret~1    " + kBar + "A...H." + kBar + "1        " + kBar});
  tree.Chmod("work/.secret", 0444);
  EXPECT_EQ(List(5, 2, 0x3F, "secret~1", status),
            std::vector<std::string>{kBar + "secret~1    " + kBar + "A...HR" + kBar});
}

TEST_F(FatrTest, SizeFieldKeepsNineDigitsAndOldStampsReadAs1980) {
  tree.MakeFile("work/huge.dat");
  // Grows the file without writing its content. The ten digits of 1234567890 do not fit the field,
  // which keeps the first nine.
  ASSERT_EQ(::truncate(tree.Path("work/huge.dat").c_str(), 1234567890), 0);
  // Set after truncate, which changes the modification time itself.
  tree.SetMtime("work/huge.dat", TempTree::Local(1980, 1, 1, 0, 0, 0));
  tree.MakeFile("work/ancient.dat");
  // DOS dates begin in 1980, so an earlier stamp is shown as the first moment of that year.
  tree.SetMtime("work/ancient.dat", TempTree::Local(1970, 1, 2, 3, 4, 5));
  std::int16_t status = 0;
  const std::string tail = "00:00:00" + kBar + "01/01/1980" + kBar;
  EXPECT_EQ(List(5, 4, 0, "huge.dat", status),
            std::vector<std::string>{kBar + "huge.dat    " + kBar + "A....." + kBar + "123456789" + kBar + tail});
  EXPECT_EQ(List(5, 4, 0, "ancient.dat", status),
            std::vector<std::string>{kBar + "ancient.dat " + kBar + "A....." + kBar + "0        " + kBar + tail});
}

TEST_F(FatrTest, SearchAttributeAndFilterRules) {
  struct Case {
    std::uint16_t flags;
    std::vector<std::string> names;
  };
  // DOS order here: ".", "..", then host names sorted (.secret, locked, notes, readme, sub).
  const std::string dot = ".           ";
  const std::string dotdot = "..          ";
  const std::string secret = "secret~1    ";
  const std::string locked = "locked.txt  ";
  const std::string notes = "notes.txt   ";
  const std::string readme = "readme.txt  ";
  const std::string sub = "SUB         ";
  // In the filtered rows the low byte holds the attributes to compare, bits 9 to 11 the rule, and
  // 0x1000 selects keeping instead of dropping. So 0x1721 is rule 3 on 0x21 (A and R), keeping:
  // only locked.txt has both. 0x0922 is rule 4 on 0x22, dropping: .secret is exactly A+H and goes,
  // the rest stays. Without the high byte, the low byte widens the search itself.
  const Case cases[] = {
      {0x0000, {locked, notes, readme}},                         // ordinary files only
      {0x0002, {secret, locked, notes, readme}},                 // hidden ones too
      {0x0010, {dot, dotdot, locked, notes, readme, sub}},       // directories too
      {0x0300, {dot, dotdot, secret, locked, notes, readme, sub}},  // wide search, no filter
      {0x1310, {dot, dotdot, sub}},                              // keep directories
      {0x0310, {secret, locked, notes, readme}},                 // drop directories
      {0x1521, {locked, notes, readme}},                         // nothing outside A and R
      {0x1721, {locked}},                                        // both A and R
      {0x1920, {notes, readme}},                                 // exactly A
      {0x0922, {dot, dotdot, locked, notes, readme, sub}},       // drop what is exactly A+H
  };
  for (const Case& c : cases) {
    std::int16_t status = 0;
    EXPECT_EQ(List(c.flags, "*.*", status), c.names) << std::hex << c.flags;
    EXPECT_EQ(status, -1) << std::hex << c.flags;
  }
}

TEST_F(FatrTest, RefusalsComeBeforeTheSearch) {
  struct Case {
    std::int16_t capacity;
    std::uint16_t flags;
    std::string mask;
    std::int16_t status;
  };
  // The order of checks is capacity, then flags, then mask: a row with several faults reports the
  // first. Capacity 0 with bad flags and no mask gives 1; capacity 5 with the same gives 2.
  const Case cases[] = {
      {0, 0, "*.*", 1},
      {-5, 0, "*.*", 1},
      {21, 0, "*.*", 1},  // more than the array holds
      {0, 0x0110, "", 1},
      {5, 0x0040, "*.*", 2},
      {5, 0x0110, "*.*", 2},  // rule 0
      {5, 0x0A00, "*.*", 2},  // rule 5
      {5, 0x0E00, "*.*", 2},
      {5, 0x0110, "", 2},
      {5, 0, "", 9},
      {5, 0, std::string(4096, 'a'), 9},
  };
  for (const Case& c : cases) {
    std::int16_t status = 0;
    // An empty result also shows that the count was taken back from the requested capacity.
    EXPECT_TRUE(List(c.capacity, 1, c.flags, c.mask, status).empty());
    EXPECT_EQ(status, c.status) << c.capacity << " " << c.flags << " " << c.mask;
  }
  // None of the refusals above may have touched the drive.
  EXPECT_EQ(faults.Calls(FileOperation::kFindFirst), 0u);
  std::int16_t status = 0;
  // One character less than the refused 4096. Only the attempt to search matters here, not its
  // outcome.
  List(5, 1, 0, std::string(4095, 'a'), status);  // as long as a host path: taken
  EXPECT_EQ(faults.Calls(FileOperation::kFindFirst), 1u);
}

TEST_F(FatrTest, Capacities) {
  std::int16_t status = 0;
  EXPECT_EQ(List(1, 1, 0, "*.*", status), std::vector<std::string>{"locked.txt  "});
  EXPECT_EQ(status, -1);  // capacity 1 never reports -2

  // Exactly three files and capacity 3: full, and no fourth entry asked for.
  EXPECT_EQ(List(3, 1, 0, "*.txt", status).size(), 3u);
  EXPECT_EQ(status, -2);
  // The calls add up over the test: three entries take one find-first and two find-nexts, so the
  // capacity 1 listing before made no find-next at all.
  EXPECT_EQ(faults.Calls(FileOperation::kFindNext), 2u);

  // With a slot to spare the search runs to its end, so the status is -1 instead of -2.
  EXPECT_EQ(List(4, 1, 0, "*.txt", status).size(), 3u);
  EXPECT_EQ(status, -1);
  // Only entries that pass the filter use up capacity, and sub is left out because the array is
  // full.
  EXPECT_EQ(List(2, 1, 0x1310, "*.*", status), (std::vector<std::string>{".           ", "..          "}));
  EXPECT_EQ(status, -2);
}

TEST_F(FatrTest, NothingFound) {
  std::int16_t status = 0;
  EXPECT_TRUE(List(0, "*.pcx", status).empty());
  EXPECT_EQ(status, 7);
  // Rule 4 keeps entries whose attribute is exactly 0x08, the volume label.
  EXPECT_TRUE(List(0x1908, "*.*", status).empty());  // no volume labels here
  EXPECT_EQ(status, 7);
  // A missing directory is told apart from a mask without matches: 3 against 7.
  EXPECT_TRUE(List(0, "nodir\\*.*", status).empty());
  EXPECT_EQ(status, 3);
  EXPECT_TRUE(List(0, "E:\\*.*", status).empty());
  EXPECT_EQ(status, 5);
  // These bytes are not valid UTF-8; such a path counts as not found and must not raise an
  // exception.
  EXPECT_TRUE(List(0, "\xFF\xFE\\*.*", status).empty());
  EXPECT_EQ(status, 3);
}

TEST_F(FatrTest, DosErrorsMapToStatuses) {
  struct Case {
    DosError error;
    std::int16_t status;
  };
  // Codes without a status of their own, here 2, 4 and 31, share 8.
  const Case cases[] = {{3, 3}, {5, 4}, {15, 5}, {17, 6}, {18, 7}, {2, 8}, {4, 8}, {31, 8}};
  for (const Case& c : cases) {
    faults.Fail(FileOperation::kFindFirst, c.error);
    std::int16_t status = 0;
    EXPECT_TRUE(List(0, "*.*", status).empty());
    EXPECT_EQ(status, c.status) << c.error;
  }
  // Removes the find-first fault, which would otherwise stop the search before find-next is
  // reached.
  faults.Heal();
  // A search that breaks off after a few entries lists nothing.
  faults.FailAfterCalls(FileOperation::kFindNext, 1, dos_error::kReadFault);
  std::int16_t status = 0;
  EXPECT_TRUE(List(0, "*.*", status).empty());
  EXPECT_EQ(status, 8);
}

TEST_F(FatrTest, AnEntryWithoutANameAbandonsTheListing) {
  faults.BlankNamesAfter(2);
  std::int16_t status = 0;
  EXPECT_TRUE(List(0, "*.*", status).empty());
  // Status 0 sets this apart from both success (-1) and the DOS error statuses.
  EXPECT_EQ(status, 0);
}

TEST_F(FatrTest, MemoryThresholds) {
  // Capacity 10 at level 4 needs 2 * 10 * 53 + 1024 = 2084 bytes of strings.
  struct Case {
    std::uint32_t general;
    std::uint32_t string;
    std::int16_t status;
  };
  // Each limit is tried one byte short and exactly met: 16383 against 16384 of general memory,
  // then 2083 against 2084 of string memory. A shortage gives status 0.
  const Case cases[] = {{16383, FakeMemory::kPlenty, 0}, {16384, 2083, 0}, {16384, 2084, -1}};
  for (const Case& c : cases) {
    memory.general = c.general;
    memory.string = c.string;
    std::int16_t status = 0;
    const auto lines = List(10, 4, 0, "*.*", status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(lines.size(), c.status == -1 ? 3u : 0u);
  }
  // Only the last row gets as far as searching, so memory is checked first.
  EXPECT_EQ(faults.Calls(FileOperation::kFindFirst), 1u);
}

TEST_F(FatrTest, FileAttributes) {
  // An attribute of -1 asks for the current value; other values are a request to set it.
  std::int16_t attributes = -1;
  std::int16_t status = 0;
  AccessFileAttributes(platform, "LOCKED.TXT", attributes, status);
  EXPECT_EQ(status, -1);
  // 0x20 (A) plus 0x01 (R).
  EXPECT_EQ(attributes, 0x21);
  attributes = -1;
  AccessFileAttributes(platform, "C:\\WORK\\SUB", attributes, status);
  EXPECT_EQ(attributes, 0x10);

  attributes = 0x21;
  AccessFileAttributes(platform, "notes.txt", attributes, status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(attributes, 0x21);
  // Setting R takes the write permission from owner, group and others alike.
  EXPECT_EQ(tree.Mode("work/notes.txt") & 0222, 0u);
  attributes = 0x20;
  AccessFileAttributes(platform, "locked.txt", attributes, status);
  EXPECT_EQ(status, -1);
  EXPECT_NE(tree.Mode("work/locked.txt") & S_IWUSR, 0u);

  struct Case {
    std::string name;
    std::int16_t attributes;
    std::int16_t status;
  };
  // Valid values end at 63, so 64 is the first one refused.
  const Case cases[] = {
      {"readme.txt", 64, 2},
      {"readme.txt", 0x7FFF, 2},
      {"", -1, 9},
      {std::string(4096, 'a'), -1, 9},
      {"", 64, 2},  // the value is checked first
      {"missing.txt", -1, 8},
      {"*.txt", 0x21, 8},  // no wildcards: nothing changes
      {"nodir\\x.txt", -1, 3},
      {"Q:x.txt", -1, 5},
      {"readme.txt", 0x08, 4},  // a volume label cannot be set
  };
  for (const Case& c : cases) {
    // A copy, because the argument is also an output; after a failure it must come back as it went
    // in.
    std::int16_t value = c.attributes;
    AccessFileAttributes(platform, c.name, value, status);
    EXPECT_EQ(status, c.status) << c.name << " " << c.attributes;
    EXPECT_EQ(value, c.attributes);
  }
  // Neither the wildcard row nor the refused values may have made this file read-only.
  EXPECT_EQ(tree.Mode("work/readme.txt") & S_IWUSR, static_cast<mode_t>(S_IWUSR));
  faults.Fail(FileOperation::kGetAttributes, dos_error::kNotSameDevice);
  attributes = -1;
  AccessFileAttributes(platform, "readme.txt", attributes, status);
  EXPECT_EQ(status, 6);
  EXPECT_EQ(attributes, -1);
}

TEST_F(FatrTest, FileTimes) {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::int16_t status = 0;
  // The fifth argument chooses the direction: 0 reads the stamp, 1 writes it.
  AccessFileTime(platform, "readme.txt", date, time, 0, status);
  EXPECT_EQ(status, -1);
  // The year counts from 1980, so 1999 is 19, above four bits of month and five of day. In the
  // time the seconds are halved, so 8 becomes 4.
  EXPECT_EQ(date, (19 << 9) | (12 << 5) | 21);
  EXPECT_EQ(time, (13 << 11) | (5 << 5) | 4);

  date = (1 << 5) | 1;  // 1980-01-01 00:00:00
  time = 0;
  // The file is read-only, and its stamp can still be set.
  AccessFileTime(platform, "locked.txt", date, time, 1, status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(tree.Mtime("work/locked.txt"), TempTree::Local(1980, 1, 1, 0, 0, 0));

  struct Case {
    std::string name;
    std::int16_t status;
  };
  const Case cases[] = {{"", 9}, {std::string(4096, 'x'), 9}, {"missing.txt", 8}, {"nodir\\a", 3}, {"sub", 4},
                        {"Z:a", 5}};
  for (const Case& c : cases) {
    // Arbitrary values that a failed read must leave alone.
    date = 7;
    time = 9;
    AccessFileTime(platform, c.name, date, time, 0, status);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(date, 7);
    EXPECT_EQ(time, 9);
  }

  // A stamp that cannot be written is reported, and the file is closed.
  faults.Fail(FileOperation::kSetFileTime, dos_error::kAccessDenied);
  // Taken as a baseline, since the calls above have already closed files.
  const std::size_t closes = faults.Calls(FileOperation::kClose);
  AccessFileTime(platform, "readme.txt", date, time, 1, status);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(faults.Calls(FileOperation::kClose), closes + 1);
  EXPECT_EQ(tree.Mtime("work/readme.txt"), TempTree::Local(1999, 12, 21, 13, 5, 8));
}

}  // namespace
}  // namespace pagima
