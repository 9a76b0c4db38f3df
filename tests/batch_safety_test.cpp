// Batch runs that must lose nothing and report nothing false: links at the
// picture's name, a lost working directory, two texts with one picture name,
// a text that changes while it is drawn, too many matches, the moment the
// finished figure appears, memory that runs out while listing, and the
// replacement files themselves.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/program_state.h"
#include "batch_fixture.h"
#include "doubles/fake_console.h"
#include "doubles/faulty_files.h"
#include "platform/signals.h"

namespace pagima {
namespace {

namespace fs = std::filesystem;

bool IsPlainFile(const TempTree& tree, const std::string& relative) {
  struct stat info {};
  return ::lstat(tree.Path(relative).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

// Returns once a change made now is stamped later than `stamp`. Hosts stamp
// changes with a clock that moves in ticks of a few milliseconds; a probe
// file at the top of the tree shows when it has moved on.
void AwaitStampsAfter(const TempTree& tree, const timespec& stamp) {
  const std::string probe = "stamp-probe";
  for (;;) {
    tree.MakeFile(probe, "probe");
    struct stat info {};
    ASSERT_EQ(::stat(tree.Path(probe).c_str(), &info), 0);
    if (info.st_ctim.tv_sec > stamp.tv_sec ||
        (info.st_ctim.tv_sec == stamp.tv_sec && info.st_ctim.tv_nsec > stamp.tv_nsec)) {
      break;
    }
    std::this_thread::yield();
  }
  fs::remove(tree.Path(probe));
}

// The steps of one conversion, each stopped at a known call of the file
// service: the state of the run is known, not guessed by timing.
struct RunStep {
  const char* what;
  FileOperation operation;
  std::size_t calls_before;
};
constexpr RunStep kRunSteps[] = {
    {"creating the replacement", FileOperation::kCreateReplacement, 0},
    {"opening the text to measure it", FileOperation::kOpenForReading, 0},
    {"measuring", FileOperation::kRead, 0},
    {"opening the text to draw it", FileOperation::kOpenForReading, 1},
    {"writing the picture", FileOperation::kWrite, 0},
    {"putting the picture in place", FileOperation::kCommitReplacement, 0},
};

class BatchSafetyTest : public BatchTest {
 protected:
  // A fresh start with T.TXT holding `text`, stamped 2020-05-06 07:08:10.
  void StartWith(const std::string& text) {
    faults.Heal();
    console = FakeConsole();
    tree.MakeFile("work/t.txt", text);
    tree.SetMtime("work/t.txt", TempTree::Local(2020, 5, 6, 7, 8, 10));
  }
  // Converting T.TXT refuses it as changed while it was drawn and leaves
  // no picture beside it.
  void ExpectRefusedAsChanged() {
    EXPECT_EQ(Run("/D T.TXT"), kExitSkippedOrNotFound);
    EXPECT_NE(console.errors.find(Cp866("Файл `C:\\WORK\\t.txt` изменился во время преобразования!")),
              std::string::npos)
        << console.errors;
    EXPECT_EQ(tree.Names("work"), std::set<std::string>{"t.txt"});
  }
};

TEST_F(BatchSafetyTest, ALinkAtThePictureNameLosesItsNameOnly) {
  struct Case {
    const char* what;
    void (*arrange)(const TempTree&);
    const char* pointed_at;  // must keep its content
  };
  const Case cases[] = {
      {"symbolic link to an unrelated file",
       [](const TempTree& t) { fs::create_symlink(t.Path("precious.dat"), t.Path("work/note.pcx")); }, "precious.dat"},
      {"hard link to an unrelated file",
       [](const TempTree& t) { fs::create_hard_link(t.Path("precious.dat"), t.Path("work/note.pcx")); }, "precious.dat"},
      {"symbolic link to the text itself", [](const TempTree& t) { fs::create_symlink("note.txt", t.Path("work/note.pcx")); },
       "work/note.txt"},
      {"hard link to the text itself",
       [](const TempTree& t) { fs::create_hard_link(t.Path("work/note.txt"), t.Path("work/note.pcx")); },
       "work/note.txt"},
      {"symbolic link to nothing",
       [](const TempTree& t) { fs::create_symlink(t.Path("nowhere.dat"), t.Path("work/note.pcx")); }, "nowhere.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove(tree.Path("work/note.pcx"), ignored);
    tree.MakeFile("precious.dat", "precious bytes");
    tree.MakeFile("work/note.txt", "Note\r\n");
    c.arrange(tree);
    const bool was_there = tree.Exists(c.pointed_at);
    const std::string before = tree.Content(c.pointed_at);
    EXPECT_EQ(Run("/D note.txt"), kExitConverted);
    EXPECT_EQ(tree.Exists(c.pointed_at), was_there);
    EXPECT_EQ(tree.Content(c.pointed_at), before);
    EXPECT_TRUE(IsPlainFile(tree, "work/note.pcx"));
    EXPECT_TRUE(PictureAt("work/note.pcx").ok);
  }
}

TEST_F(BatchSafetyTest, AnUnreachableWorkingDirectoryIsNeverTheRoot) {
  tree.MakeFile("top.txt", "in the root\r\n");
  tree.MakeDir("gone");
  fs::remove(tree.Path("gone"));
  VirtualDrive lost(tree.Root(), tree.Path("gone"));
  platform.files = &lost;
  EXPECT_EQ(Run("/D *.txt"), kExitFatal);
  EXPECT_EQ(console.errors, "\n*.TXT\n<14,4>File access error<reset>\npagima: *.TXT: No such file or directory\n");
  EXPECT_FALSE(tree.Exists("top.pcx"));
  // Names from the root still work.
  console = FakeConsole();
  EXPECT_EQ(Run("/D C:\\TOP.TXT"), kExitConverted);
  EXPECT_TRUE(PictureAt("top.pcx").ok);
}

TEST_F(BatchSafetyTest, TheFirstTextOfARunKeepsThePictureName) {
  tree.MakeFile("work/a", "first\r\n");
  tree.MakeFile("work/a.doc", "second\r\n");
  tree.MakeFile("work/a.txt", "third\r\n");
  EXPECT_EQ(Run("/D *.*"), kExitSkippedOrNotFound);
  const std::string refused = Cp866("` не преобразован: картинка с этим именем уже создана!");
  // The percentages on the output, the refusals on the error stream.
  EXPECT_EQ(Output(), (std::vector<std::string>{"C:\\WORK\\a  100%"}));
  EXPECT_EQ(ErrorLines(), (std::vector<std::string>{"C:\\WORK\\a.doc", Cp866("Файл `C:\\WORK\\a.doc") + refused,
                                                    "C:\\WORK\\a.txt", Cp866("Файл `C:\\WORK\\a.txt") + refused}));
  const testing::Picture picture = PictureAt("work/a.pcx");
  ASSERT_TRUE(picture.ok);
  EXPECT_EQ(picture.white, testing::ExpectedPixels(testing::LoadedGlyphTable(1), {"first"}));
}

// The text is changed between its measurement and its drawing (the second
// opening of it).
TEST_F(BatchSafetyTest, ATextThatChangesWhileItIsDrawnIsRefused) {
  struct Case {
    const char* what;
    std::string after;  // the text as the drawing finds it
    bool restamp;       // given another time stamp
  };
  const std::string text = "one\r\ntwo\r\nthree\r\n";
  const Case cases[] = {
      {"a line more", text + "four\r\n", false},
      {"a line less", "one\r\ntwo\r\n", false},
      {"a longer line", "one\r\ntwo\r\nthree!\r\n", false},
      {"as many lines, none longer, another length", "one\r\ntwo2\r\nthree\r\n", false},
      {"the same length, another time stamp", "eno\r\nowt\r\neerht\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartWith(text);
    faults.BeforeCall(FileOperation::kOpenForReading, 1, [&] {
      tree.MakeFile("work/t.txt", c.after);
      tree.SetMtime("work/t.txt", TempTree::Local(2020, 5, 6, 7, 8, c.restamp ? 40 : 10));
    });
    ExpectRefusedAsChanged();
  }
}

// Rewritten with the same length, the same lines and the same DOS time
// (which counts in steps of two seconds) while it is drawn: only the
// host's stamp at full precision tells.
TEST_F(BatchSafetyTest, ARewriteWithinOneDosTimeStepIsRefused) {
  struct Case {
    const char* what;
    FileOperation moment;  // the rewrite comes just before the drawing's next call of this
    bool in_place;         // else another file is put in the text's place
    int second;            // of the new modification time, at a whole second
  };
  const Case cases[] = {
      {"in place, a second later, before the drawing reads it", FileOperation::kReadAt, true, 11},
      {"in place, at the very same time, once the drawing has read it all", FileOperation::kGetFileTime, true, 10},
      {"another file in its place, at the same time, before the drawing opens it", FileOperation::kOpenForReading,
       false, 10},
  };
  const std::string text = "one\r\ntwo\r\nthree\r\n";
  const std::string after = "eno\r\nowt\r\neerht\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartWith(text);
    const auto rewrite = [&] {
      struct stat before {};
      ASSERT_EQ(::stat(tree.Path("work/t.txt").c_str(), &before), 0);
      AwaitStampsAfter(tree, before.st_ctim);
      if (c.in_place) {
        tree.MakeFile("work/t.txt", after);
      } else {
        tree.MakeFile("work/t.new", after);
        fs::rename(tree.Path("work/t.new"), tree.Path("work/t.txt"));
      }
      tree.SetMtime("work/t.txt", TempTree::Local(2020, 5, 6, 7, 8, c.second));
      struct stat now {};
      ASSERT_EQ(::stat(tree.Path("work/t.txt").c_str(), &now), 0);
      EXPECT_EQ(now.st_ino == before.st_ino, c.in_place);
      EXPECT_EQ(now.st_size, before.st_size);
    };
    // The drawing is the second opening of the text.
    if (c.moment == FileOperation::kOpenForReading) {
      faults.BeforeCall(FileOperation::kOpenForReading, 1, rewrite);
    } else {
      faults.BeforeCall(FileOperation::kOpenForReading, 1, [&] { faults.BeforeCall(c.moment, 0, rewrite); });
    }
    ExpectRefusedAsChanged();
    EXPECT_EQ(tree.Content("work/t.txt"), after);
  }
}

TEST_F(BatchSafetyTest, MatchesPast127AreCountedAndReported) {
  for (int i = 0; i < 130; ++i) tree.MakeFile("work/f" + std::to_string(1000 + i) + ".txt", "x");
  tree.MakeFile("work/old.pcx", "a picture, not a text");
  EXPECT_EQ(Run("/D *.*"), kExitSkippedOrNotFound);
  int pictures = 0;
  for (const std::string& name : tree.Names("work")) pictures += name.ends_with(".pcx") && name != "old.pcx";
  EXPECT_EQ(pictures, 127);
  EXPECT_EQ(Output().size(), 127u);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"3 more matching files were left out: one run converts at most 127."});
}

TEST_F(BatchSafetyTest, TheFinishedFigureAppearsOnlyOnceThePictureIsInPlace) {
  console.terminal = true;
  tree.MakeFile("work/a.txt", Lines(8, "abc"));
  std::vector<std::string> figures_before;
  bool picture_before = true;
  faults.BeforeCall(FileOperation::kCommitReplacement, 0, [&] {
    figures_before = console.in_place;
    picture_before = tree.Exists("work/a.pcx");
  });
  EXPECT_EQ(Run("/D a.txt"), kExitConverted);
  EXPECT_FALSE(picture_before);
  EXPECT_EQ(figures_before, (std::vector<std::string>{" 12%", " 25%", " 38%", " 50%", " 62%", " 75%", " 88%"}));
  EXPECT_EQ(console.in_place.back(), " 100%");
}

TEST_F(BatchSafetyTest, AFatalFailureNamesTheFileAsTheUserKnowsIt) {
  tree.MakeFile("work/Long name.txt", "abc\r\n");
  faults.Fail(FileOperation::kRead, dos_error::kReadFault);
  EXPECT_EQ(Run("/D LONGNA~1.TXT"), kExitFatal);
  EXPECT_EQ(console.errors,
            "\nC:\\WORK\\Long name.txt\n<14,4>Device I/O error<reset>\npagima: Long name.txt: Input/output error\n");
  EXPECT_EQ(tree.Names("work"), std::set<std::string>{"Long name.txt"});
}

TEST_F(BatchSafetyTest, MemoryThatRunsOutWhileListingIsOutOfMemory) {
  tree.MakeFile("work/a.txt", "abc");
  memory.string = 2000;  // enough for the path routines, not for a listing of 127
  EXPECT_EQ(Run("/D *.txt"), kExitFatal);
  EXPECT_EQ(console.errors, "\n*.TXT\n<14,4>Out of memory<reset>\npagima: *.TXT: Cannot allocate memory\n");
  EXPECT_EQ(console.Text(), "");
}

// A named replacement (where unnamed ones cannot be had) is a hidden file
// that says whose it is; it is gone after a commit, a discard and a
// signal, and nothing stands under the target's name before the commit.
TEST_F(BatchSafetyTest, NamedReplacementsAreHiddenAndNeverLeftBehind) {
  drive.UseNamedTemporaries(true);
  tree.MakeFile("work/a.txt", Lines(3, "abc"));
  std::set<std::string> while_writing;
  faults.BeforeCall(FileOperation::kWrite, 0, [&] { while_writing = tree.Names("work"); });
  EXPECT_EQ(Run("/D a.txt"), kExitConverted);
  const auto hidden_name = [](int number) {
    return ".pagima-" + std::to_string(::getpid()) + "-" + std::to_string(number) + ".tmp";
  };
  const std::string hidden = hidden_name(1);
  EXPECT_EQ(while_writing, (std::set<std::string>{"a.txt", hidden}));
  EXPECT_EQ(tree.Names("work"), (std::set<std::string>{"a.pcx", "a.txt"}));
  EXPECT_EQ(RegisteredTemporaries(), 0u);

  // A run that fails leaves the picture before it as it was.
  const std::string picture = tree.Content("work/a.pcx");
  faults.FailWriteAfterBytes(200);
  EXPECT_EQ(Run("/D a.txt"), kExitFatal);
  EXPECT_EQ(tree.Names("work"), (std::set<std::string>{"a.pcx", "a.txt"}));
  EXPECT_EQ(tree.Content("work/a.pcx"), picture);
  EXPECT_EQ(RegisteredTemporaries(), 0u);

  // A private picture stays private, under its hidden name as well.
  faults.Heal();
  tree.Chmod("work/a.pcx", 0600);
  mode_t hidden_mode = 0;
  faults.BeforeCall(FileOperation::kWrite, 0, [&] { hidden_mode = tree.Mode("work/" + hidden_name(3)); });
  EXPECT_EQ(Run("/D a.txt"), kExitConverted);
  EXPECT_EQ(hidden_mode, 0600u);
  EXPECT_EQ(tree.Mode("work/a.pcx"), 0600u);
  EXPECT_EQ(tree.Names("work"), (std::set<std::string>{"a.pcx", "a.txt"}));
}

// A signal at any step of a run, of any kind that ends the process: the
// older picture stays as it was and nothing else is left, whether the
// replacement is unnamed or has a hidden name.
TEST_F(BatchSafetyTest, ASignalAtAnyStepLeavesTheOlderPictureAndNothingElse) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child works on this tree
  struct Signal {
    const char* name;
    int number;
  };
  const Signal signals[] = {{"SIGINT", SIGINT},   {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
                            {"SIGUSR1", SIGUSR1}, {"SIGALRM", SIGALRM}, {"SIGXCPU", SIGXCPU},
                            {"SIGVTALRM", SIGVTALRM}};
  tree.MakeFile("work/a.txt", Lines(20, "abc"));
  tree.MakeFile("work/a.pcx", "older picture");
  for (const bool named : {false, true}) {
    for (const RunStep& step : kRunSteps) {
      for (const Signal& signal : signals) {
        SCOPED_TRACE(std::string(signal.name) + " before " + step.what + (named ? ", hidden name" : ", unnamed"));
        const int number = signal.number;
        EXPECT_EXIT(
            {
              InstallSignalHandlers();
              drive.UseNamedTemporaries(named);
              faults.BeforeCall(step.operation, step.calls_before, [number] { ::raise(number); });
              Run("/D a.txt");
              std::_Exit(5);
            },
            ::testing::KilledBySignal(number), "");
        EXPECT_EQ(tree.Names("work"), (std::set<std::string>{"a.pcx", "a.txt"}));
        EXPECT_EQ(tree.Content("work/a.pcx"), "older picture");
      }
    }
  }
}

TEST_F(BatchSafetyTest, ASignalRemovesANamedReplacement) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child works on this tree
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        drive.UseNamedTemporaries(true);
        FileHandle handle = 0;
        if (drive.CreateReplacement("A.PCX", handle) != dos_error::kNone) std::_Exit(3);
        if (tree.Names("work").size() != 1) std::_Exit(4);
        ::raise(SIGTERM);
        std::_Exit(5);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(tree.Names("work").empty());
}

// The directory of the text is swapped for a link to another one while the
// run is under way, at each step the file service reaches: the picture goes
// into the directory the text was found in, or nowhere; the other
// directory's picture is never touched.
TEST_F(BatchSafetyTest, ADirectorySwappedForALinkMidRunNeverReceivesThePicture) {
  // Once the replacement holds the directory: every step after its creation.
  for (const RunStep& step : std::span(kRunSteps).subspan(1)) {
    SCOPED_TRACE(step.what);
    std::error_code ignored;
    fs::remove_all(tree.Path("work"), ignored);
    fs::remove_all(tree.Path("victim"), ignored);
    tree.MakeFile("work/sub/big.txt", Lines(30, "the text that was found"));
    tree.MakeFile("victim/big.txt", Lines(3, "another text"));
    tree.MakeFile("victim/big.pcx", "the victim's own picture");
    faults.Heal();
    console = FakeConsole();
    VirtualDrive fresh(tree.Root(), tree.Path("work"));
    FaultyFiles swapping(fresh);
    platform.files = &swapping;
    swapping.BeforeCall(step.operation, step.calls_before, [&] {
      fs::rename(tree.Path("work/sub"), tree.Path("work/sub.old"));
      fs::create_directory_symlink(tree.Path("victim"), tree.Path("work/sub"));
    });
    const int status = Run("/D sub/big.txt");
    EXPECT_EQ(tree.Content("victim/big.pcx"), "the victim's own picture");
    EXPECT_EQ(tree.Names("victim"), (std::set<std::string>{"big.pcx", "big.txt"}));
    if (status == kExitConverted) {
      const testing::Picture picture = PictureAt("work/sub.old/big.pcx");
      EXPECT_TRUE(picture.ok) << picture.error;
      EXPECT_EQ(picture.height, 30 * 12);
    } else {
      EXPECT_EQ(tree.Names("work/sub.old"), std::set<std::string>{"big.txt"}) << console.Text();
    }
    platform.files = &faults;
  }
}

// A text that is only a link to its own picture holds the one copy of it:
// it is refused as a picture, and neither name is touched. Two names of one
// file (a hard link) are not the same case: the text keeps its own name.
TEST_F(BatchSafetyTest, ATextThatIsALinkToItsOwnPictureIsRefusedAndNothingTouched) {
  const char* chains[] = {"direct", "through another link"};
  for (const char* chain : chains) {
    SCOPED_TRACE(chain);
    std::error_code ignored;
    for (const char* name : {"a.txt", "a.pcx", "b.lnk"}) fs::remove(tree.Path(std::string("work/") + name), ignored);
    console = FakeConsole();
    tree.MakeFile("work/a.pcx", "the only copy\r\n");
    if (std::string(chain) == "direct") {
      fs::create_symlink("a.pcx", tree.Path("work/a.txt"));
    } else {
      fs::create_symlink("a.pcx", tree.Path("work/b.lnk"));
      fs::create_symlink("b.lnk", tree.Path("work/a.txt"));
    }
    EXPECT_EQ(Run("/D a.txt"), kExitSkippedOrNotFound);
    EXPECT_EQ(ErrorLines(), (std::vector<std::string>{"C:\\WORK\\a.txt",
                                                      Cp866("Файл `C:\\WORK\\a.txt` уже является картинкой PCX!")}));
    EXPECT_EQ(tree.Content("work/a.pcx"), "the only copy\r\n");
    EXPECT_TRUE(fs::is_symlink(tree.Path("work/a.txt")));
    EXPECT_EQ(tree.Content("work/a.txt"), "the only copy\r\n");
  }
}

// A text replaced by a FIFO after it was looked at: the run never waits for
// a writer; the text is "not found", and the older picture stays.
TEST_F(BatchSafetyTest, ATextReplacedByAFifoIsNotFoundAndNeverBlocks) {
  for (const std::size_t opens_before : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(opens_before == 0 ? "before the measurement" : "before the drawing");
    faults.Heal();
    console = FakeConsole();
    std::error_code ignored;
    fs::remove(tree.Path("work/t.txt"), ignored);
    tree.MakeFile("work/t.txt", Lines(5, "text"));
    tree.MakeFile("work/t.pcx", "an older picture");
    faults.BeforeCall(FileOperation::kOpenForReading, opens_before, [&] {
      fs::remove(tree.Path("work/t.txt"));
      ASSERT_EQ(::mkfifo(tree.Path("work/t.txt").c_str(), 0644), 0);
    });
    EXPECT_EQ(Run("/D t.txt"), kExitFatal);
    EXPECT_EQ(console.errors, "\nC:\\WORK\\t.txt\n<14,4>Bad file name<reset>\npagima: t.txt: No such file or directory\n");
    EXPECT_EQ(tree.Content("work/t.pcx"), "an older picture");
    EXPECT_EQ(tree.Names("work"), (std::set<std::string>{"t.pcx", "t.txt"}));
  }
}

// A text whose DOS name ends in ".pcx" although its host name does not
// ("notes.pcxt" as NOTES~1.PCX) would get its own DOS name as its
// picture's: it is refused, and its text stays.
TEST_F(BatchSafetyTest, ATextWhoseAliasEndsInPcxIsNeverReplacedByItsPicture) {
  tree.MakeFile("work/notes.pcxt", "the text\r\n");
  EXPECT_EQ(Run("/D notes.pcxt"), kExitSkippedOrNotFound);
  EXPECT_EQ(tree.Content("work/notes.pcxt"), "the text\r\n");
  EXPECT_EQ(tree.Names("work"), std::set<std::string>{"notes.pcxt"});
}

}  // namespace
}  // namespace pagima
