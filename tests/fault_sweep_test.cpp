// The fault sweep: a batch of three texts is converted again and again, and
// in run k the k-th file operation fails, for every k and every DOS error;
// so every operation the program uses fails somewhere, the host's reads at
// an offset among them. After each run nothing may be lost or claimed
// falsely:
//   - every text and every other file is byte-identical;
//   - no temporary file is left;
//   - each picture is absent, the older one as it was, or the new one whole;
//   - a run that says it converted a file has its picture in place;
//   - the status and the message are those of the failure's row.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/fatal_error.h"
#include "app/host_run.h"
#include "app/program_state.h"
#include "app/start_up.h"
#include "doubles/faulty_files.h"
#include "drive_fixture.h"
#include "fake_host.h"

namespace pagima {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kTexts = {
    {"a.txt", "alpha\r\n"},
    {"b.txt", "bravo\r\nbravo, bravo\r\n"},
    {"c.txt", "charlie\r\n\r\n  c\r\n"},
};
const char* const kOtherFile = "keep.dat";
const char* const kOtherContent = "not a text of this run";

struct DosErrorName {
  DosError error;
  const char* name;
};
const DosErrorName kErrors[] = {
    {dos_error::kFileNotFound, "FileNotFound"},   {dos_error::kPathNotFound, "PathNotFound"},
    {dos_error::kTooManyOpenFiles, "TooManyOpenFiles"}, {dos_error::kAccessDenied, "AccessDenied"},
    {dos_error::kInvalidHandle, "InvalidHandle"}, {dos_error::kInsufficientMemory, "InsufficientMemory"},
    {dos_error::kInvalidDrive, "InvalidDrive"},   {dos_error::kNotSameDevice, "NotSameDevice"},
    {dos_error::kNoMoreFiles, "NoMoreFiles"},     {dos_error::kWriteProtected, "WriteProtected"},
    {dos_error::kDriveNotReady, "DriveNotReady"}, {dos_error::kSeekError, "SeekError"},
    {dos_error::kWriteFault, "WriteFault"},       {dos_error::kReadFault, "ReadFault"},
    {dos_error::kGeneralFailure, "GeneralFailure"}, {dos_error::kDiskFull, "DiskFull"},
};

// What both sweeps keep: the tree, the pictures of a clean run, the older
// picture laid beside them, and the calls and operations of a clean run
// with it. The parameter says whether replacements are named.
class SweepFixture : public ::testing::TestWithParam<bool> {
 protected:
  // Runs `run(k, error)` for every error and every call k from 1 to
  // `calls`, `check`ing each outcome, and stops at the first broken run,
  // which `describe` tells; then every operation a clean run used must
  // have been made to fail.
  template <typename Run, typename Check, typename Describe>
  void FailEveryCall(std::size_t calls, Run run, Check check, Describe describe) {
    std::set<FileOperation> failed;
    for (const DosErrorName& e : kErrors) {
      for (std::size_t k = 1; k <= calls; ++k) {
        SCOPED_TRACE(std::string(e.name) + " at call " + std::to_string(k));
        const auto outcome = run(k, e.error);
        failed.insert(outcome.failed.begin(), outcome.failed.end());
        check(outcome, e.error);
        if (HasFailure()) {
          ADD_FAILURE() << describe(outcome);
          return;  // one broken run says enough
        }
      }
    }
    EXPECT_EQ(failed, used_);
  }

  TempTree tree_;
  std::map<std::string, std::string> pictures_;
  std::string older_picture_;
  std::size_t calls_ = 0;
  std::set<FileOperation> used_;
};

// One run of "/D *.txt" over its own drive, with its results.
struct Outcome {
  int status = 0;
  std::string console;
  std::string errors;
  std::set<std::string> names_after;  // in C:\WORK, before the drive is gone
  std::size_t calls = 0;
  std::set<FileOperation> used;    // the operations called
  std::set<FileOperation> failed;  // ... and made to fail
  bool delete_failed = false;  // the failing call was a deletion
  bool search_ended = false;   // ... a search, told "no more files": a short listing, no failure
};

class FaultSweep : public SweepFixture {
 protected:
  // The directory as each run finds it: the texts, another file and an
  // older picture of b.txt (a valid picture, of other text).
  void Lay() {
    std::error_code ignored;
    fs::remove_all(tree_.Path("work"), ignored);
    tree_.MakeDir("work");
    for (const auto& [name, text] : kTexts) tree_.MakeFile("work/" + name, text);
    tree_.MakeFile(std::string("work/") + kOtherFile, kOtherContent);
    if (!older_picture_.empty()) tree_.MakeFile("work/b.pcx", older_picture_);
  }

  Outcome Run(std::size_t failing_call, DosError error) {
    Lay();
    VirtualDrive drive(tree_.Root(), tree_.Path("work"));
    drive.UseNamedTemporaries(GetParam());
    FaultyFiles faults(drive);
    if (failing_call > 0) faults.FailCallNumber(failing_call, error);
    FakeHost host(faults);
    Outcome outcome;
    outcome.status = RunProgram(host.platform, "/D *.txt");
    outcome.console = host.console.Text();
    outcome.errors = host.console.errors;
    outcome.names_after = tree_.Names("work");
    outcome.calls = faults.AllCalls();
    outcome.used = faults.Used();
    for (const FileOperation op : faults.Failed()) {
      outcome.failed.insert(op);
      outcome.delete_failed |= op == FileOperation::kDelete;
      outcome.search_ended |= error == dos_error::kNoMoreFiles &&
                              (op == FileOperation::kFindFirst || op == FileOperation::kFindNext);
    }
    return outcome;
  }

  void SetUp() override {
    // The pictures of a clean run; b.txt's older picture is c.txt's.
    const Outcome clean = Run(0, dos_error::kNone);
    ASSERT_EQ(clean.status, kExitConverted) << clean.console << clean.errors;
    for (const auto& [name, text] : kTexts) {
      const std::string picture = name.substr(0, 1) + ".pcx";
      pictures_[picture] = tree_.Content("work/" + picture);
    }
    older_picture_ = pictures_["c.pcx"];
    const Outcome with_older = Run(0, dos_error::kNone);
    calls_ = with_older.calls;
    used_ = with_older.used;
  }

  void CheckInvariants(const Outcome& o, DosError error) {
    for (const auto& [name, text] : kTexts) EXPECT_EQ(tree_.Content("work/" + name), text) << name;
    EXPECT_EQ(tree_.Content(std::string("work/") + kOtherFile), kOtherContent);
    std::set<std::string> allowed = {kOtherFile};
    for (const auto& [name, text] : kTexts) allowed.insert(name);
    for (const auto& [picture, bytes] : pictures_) {
      allowed.insert(picture);
      if (o.names_after.count(picture) == 0) continue;
      const std::string left = tree_.Content("work/" + picture);
      const bool older = picture == "b.pcx" && left == older_picture_;
      // The empty file of the creation test stays only when it could not
      // be deleted.
      const bool undeletable = o.delete_failed && left.empty();
      EXPECT_TRUE(left == bytes || older || undeletable) << picture << ": " << left.size() << " bytes, not a whole picture";
    }
    for (const std::string& name : o.names_after) EXPECT_EQ(allowed.count(name), 1u) << "left behind: " << name;
    int reported = 0;
    for (const auto& [name, text] : kTexts) {
      if (o.console.find("\\" + name + "  100%") == std::string::npos) continue;
      ++reported;
      const std::string picture = name.substr(0, 1) + ".pcx";
      EXPECT_TRUE(tree_.Content("work/" + picture) == pictures_[picture]) << name << " reported as converted";
    }
    switch (o.status) {
      case kExitConverted:
        EXPECT_EQ(o.errors, "");
        // Every text, unless a search ended early (then the listing is shorter).
        if (!o.search_ended) {
          EXPECT_EQ(reported, 3) << o.console;
        }
        break;
      case kExitSkippedOrNotFound: {
        // Nothing found; or a picture whose path could not be made was
        // reported with its failure, and the run went on.
        const std::string skipped_picture =
            std::string("<14,4>") + FatalMessage(FailureOfDosError(error)) + "<reset>\n";
        EXPECT_TRUE(o.errors.find("File not found or access error!") != std::string::npos ||
                    (error == dos_error::kPathNotFound && o.errors.find(".pcx\n" + skipped_picture) != std::string::npos))
            << o.errors;
        break;
      }
      case kExitFatal: {
        // The DOS message, then the host's line with the host's words for it.
        const std::string message = std::string("<14,4>") + FatalMessage(FailureOfDosError(error)) + "<reset>\n";
        EXPECT_TRUE(o.errors.starts_with("\n") && o.errors.find(message) != std::string::npos) << o.errors;
        EXPECT_TRUE(o.errors.ends_with(": " + HostReasonOfDosError(error) + "\n")) << o.errors;
        break;
      }
      default:
        ADD_FAILURE() << "status " << o.status;
    }
  }
};

TEST_P(FaultSweep, EveryFailingCallLeavesNothingLostAndNothingFalse) {
  ASSERT_GT(calls_, 10u);
  // The texts are drawn from reads at an offset, as the program draws them.
  ASSERT_EQ(used_.count(FileOperation::kReadAt), 1u);
  FailEveryCall(
      calls_, [&](std::size_t k, DosError error) { return Run(k, error); },
      [&](const Outcome& o, DosError error) { CheckInvariants(o, error); },
      [](const Outcome& o) { return "status " + std::to_string(o.status) + "\n" + o.console + "\n" + o.errors; });
}

INSTANTIATE_TEST_SUITE_P(Temporaries, FaultSweep, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "Named" : "Unnamed");
                         });

// The same sweep over the host command line: two texts and standard input,
// their pictures put in a directory of their own where an older picture of
// b.txt stands. In run k the k-th file operation fails. After each run the
// texts and the other file are as they were, nothing is left behind, every
// picture is absent or whole and b.txt's older one stays until its whole
// replacement takes its name; a run that ends well has every picture and
// says nothing, and any other run has a failure status and names what
// failed.
const char* const kInputText = "delta from standard input\r\n";
const char* const kPicturesDirectory = "work/pictures";
const std::vector<std::string> kHostArguments = {"-f", "pcx", "-d", "pictures", "a.txt", "b.txt", "-"};
// The FILEs of the command line, with their pictures in the directory and
// the name the error stream gives them.
struct HostFile {
  const char* picture;
  const char* shown;
};
const HostFile kHostFiles[] = {{"a.pcx", "a.txt"}, {"b.pcx", "b.txt"}, {"stdin.pcx", "standard input"}};
const char* const kOlderPicture = "b.pcx";

struct HostOutcome {
  int status = 0;
  std::string errors;  // the host's channel, UTF-8
  std::set<std::string> names_after;       // in C:\WORK
  std::set<std::string> pictures_after;    // in its pictures directory
  std::set<FileOperation> used;
  std::set<FileOperation> failed;
};

class HostFaultSweep : public SweepFixture {
 protected:
  void Lay() {
    std::error_code ignored;
    fs::remove_all(tree_.Path("work"), ignored);
    tree_.MakeDir(kPicturesDirectory);
    for (const auto& [name, text] : kTexts) tree_.MakeFile("work/" + name, text);
    tree_.MakeFile(std::string("work/") + kOtherFile, kOtherContent);
    if (!older_picture_.empty()) tree_.MakeFile(Picture(kOlderPicture), older_picture_);
    tree_.MakeFile("input.txt", kInputText);
  }

  static std::string Picture(const std::string& name) { return std::string(kPicturesDirectory) + "/" + name; }

  HostOutcome Run(std::size_t failing_call, DosError error) {
    Lay();
    VirtualDrive drive(tree_.Root(), tree_.Path("work"));
    drive.UseNamedTemporaries(GetParam());
    FaultyFiles faults(drive);
    if (failing_call > 0) faults.FailCallNumber(failing_call, error);
    FakeHost host(faults);
    const int input = ::open(tree_.Path("input.txt").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(input, 0);
    host.platform.standard_input = input;
    HostOutcome outcome;
    outcome.status = RunHostCommandLine(host.platform, kHostArguments);
    ::close(input);
    outcome.errors = host.console.host_errors + host.console.errors;
    outcome.names_after = tree_.Names("work");
    outcome.pictures_after = tree_.Names(kPicturesDirectory);
    outcome.used = faults.Used();
    const std::vector<FileOperation> failed = faults.Failed();
    outcome.failed.insert(failed.begin(), failed.end());
    calls_ = std::max(calls_, faults.AllCalls());
    return outcome;
  }

  void SetUp() override {
    const HostOutcome clean = Run(0, dos_error::kNone);
    ASSERT_EQ(clean.status, kExitConverted) << clean.errors;
    for (const HostFile& file : kHostFiles) {
      pictures_[file.picture] = tree_.Content(Picture(file.picture));
      ASSERT_FALSE(pictures_[file.picture].empty()) << file.picture;
    }
    older_picture_ = pictures_["a.pcx"];
    calls_ = 0;
    const HostOutcome with_older = Run(0, dos_error::kNone);
    ASSERT_EQ(with_older.status, kExitConverted) << with_older.errors;
    used_ = with_older.used;
  }

  void CheckInvariants(const HostOutcome& o) {
    for (const auto& [name, text] : kTexts) EXPECT_EQ(tree_.Content("work/" + name), text) << name;
    EXPECT_EQ(tree_.Content(std::string("work/") + kOtherFile), kOtherContent);
    std::set<std::string> names = {kOtherFile, "pictures"};
    for (const auto& [name, text] : kTexts) names.insert(name);
    EXPECT_EQ(o.names_after, names);
    bool all_new = true;
    for (const HostFile& file : kHostFiles) {
      const bool there = o.pictures_after.count(file.picture) == 1;
      const std::string left = there ? tree_.Content(Picture(file.picture)) : std::string();
      const bool is_new = there && left == pictures_[file.picture];
      const bool older = file.picture == std::string(kOlderPicture) && left == older_picture_;
      all_new &= is_new;
      if (file.picture == std::string(kOlderPicture)) {
        EXPECT_TRUE(is_new || older) << file.picture << ": the older picture lost (" << left.size() << " bytes)";
      } else {
        EXPECT_TRUE(!there || is_new) << file.picture << ": " << left.size() << " bytes, not a whole picture";
      }
      // A FILE the error stream does not name was converted.
      if (o.errors.find(std::string("pagima: ") + file.shown + ": ") == std::string::npos) {
        EXPECT_TRUE(is_new) << file.shown << " not named, yet its picture is not in place";
      }
    }
    std::set<std::string> pictures;
    for (const HostFile& file : kHostFiles) pictures.insert(file.picture);
    for (const std::string& name : o.pictures_after) EXPECT_EQ(pictures.count(name), 1u) << "left behind: " << name;
    if (o.status == kExitConverted) {
      EXPECT_TRUE(all_new);
      EXPECT_EQ(o.errors, "");
    } else {
      EXPECT_TRUE(o.status == kExitSkippedOrNotFound || o.status == kExitFatal) << "status " << o.status;
      EXPECT_TRUE(o.errors.starts_with("pagima: ") && o.errors.ends_with("\n")) << o.errors;
    }

  }
};

TEST_P(HostFaultSweep, EveryFailingCallLeavesNothingLostAndNothingFalse) {
  // The host form's own calls are among those that fail.
  for (const FileOperation op : {FileOperation::kCreateReplacementAtHostPath, FileOperation::kHoldsReplacedFile,
                                 FileOperation::kAttachStandardInput, FileOperation::kCommitReplacement}) {
    ASSERT_EQ(used_.count(op), 1u) << static_cast<int>(op);
  }
  const std::size_t calls = calls_;
  ASSERT_GT(calls, 10u);
  FailEveryCall(
      calls, [&](std::size_t k, DosError error) { return Run(k, error); },
      [&](const HostOutcome& o, DosError) { CheckInvariants(o); },
      [](const HostOutcome& o) { return "status " + std::to_string(o.status) + "\n" + o.errors; });
}

INSTANTIATE_TEST_SUITE_P(Temporaries, HostFaultSweep, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "Named" : "Unnamed");
                         });

}  // namespace
}  // namespace pagima
