/*
 * Checks the fault-injecting file double that other tests put between the program and a drive.
 * Each test stacks a FaultyFiles on a StubFiles that does not fail of its own accord until a
 * search runs out of names, so an error or a short count must come from the double. A test sets a
 * rule on the double, makes calls through it, and then compares the returned code, the output
 * arguments, the double's call counts and, for writes, the bytes that got through to the stub.
 * Rules stay in force until Heal.
 */
#include "doubles/faulty_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace pagima {
namespace {

// A service that succeeds at everything: writes go to `written`, finds hand
// out the names of `entries` in turn, reads give what was asked.
class StubFiles final : public DriveFiles {
 public:
  // Must differ from the 0 the last test reports instead, or that test could not tell the chosen
  // drive from the real one.
  std::uint8_t CurrentDrive() override { return 2; }
  DosError CurrentDirectory(std::uint8_t, std::string& path) override {
    path = "WORK";
    return dos_error::kNone;
  }
  // The pattern and the attribute mask are ignored. Rewinding first makes every search start again
  // at entries[0]; the inner FindNext is the stub's own, so the double above counts one FindFirst
  // and no FindNext.
  DosError FindFirst(const std::string&, std::uint8_t, FindData& area) override {
    next = 0;
    return FindNext(area);
  }
  DosError FindNext(FindData& area) override {
    // Tested before the index is used, so an empty list ends the search on FindFirst. At the end
    // `area` and `next` stay as they are, and further calls give the same answer.
    if (next >= entries.size()) return dos_error::kNoMoreFiles;
    area.name = entries[next++];
    return dos_error::kNone;
  }
  DosError GetAttributes(const std::string&, std::uint8_t& attributes) override {
    attributes = dos_attr::kArchive;
    return dos_error::kNone;
  }
  DosError SetAttributes(const std::string&, std::uint8_t) override { return dos_error::kNone; }
  DosError OpenForReading(const std::string&, FileHandle& handle) override {
    handle = 5;
    return dos_error::kNone;
  }
  DosError Create(const std::string&, FileHandle& handle) override {
    handle = 5;
    return dos_error::kNone;
  }
  DosError Read(FileHandle, void*, std::size_t count, std::size_t& done) override {
    // Only the count is set; the buffer is not touched, so a test cannot rely on the bytes it
    // "read".
    done = count;
    return dos_error::kNone;
  }
  DosError ReadAt(FileHandle, std::uint64_t, void*, std::size_t count, std::size_t& done) override {
    done = count;
    return dos_error::kNone;
  }
  DosError Reserve(FileHandle, std::uint64_t) override { return dos_error::kNone; }
  DosError GetHostStamp(FileHandle, HostFileStamp& stamp) override {
    stamp = HostFileStamp{};
    return dos_error::kNone;
  }
  DosError HoldsReplacedFile(FileHandle, FileHandle, bool& holds) override {
    holds = false;
    return dos_error::kNone;
  }
  DosError CreateReplacementAtHostPath(const std::string&, FileHandle& handle) override {
    handle = 6;
    return dos_error::kNone;
  }
  DosError AttachStandardInput(int) override { return dos_error::kNone; }
  DosError ReachesReplacedEntry(FileHandle, FileHandle, bool& reaches) override {
    reaches = false;
    return dos_error::kNone;
  }
  DosError DosPathOfHostPath(const std::string& host_path, std::string& dos_path) override {
    dos_path = host_path;
    return dos_error::kNone;
  }
  std::string LongPathName(const std::string& dos_path) override { return dos_path; }
  std::string HostNameOf(const std::string&) override { return {}; }
  std::string HostPathOf(const std::string& dos_path) override { return dos_path; }
  std::string HostReason(DosError error) override { return HostReasonOfDosError(error); }
  // Bytes are taken by count, so embedded NULs survive. The handle is ignored and Seek moves
  // nothing, so writes through any handle land one after another in the same string.
  DosError Write(FileHandle, const void* buffer, std::size_t count, std::size_t& done) override {
    written.append(static_cast<const char*>(buffer), count);
    done = count;
    return dos_error::kNone;
  }
  DosError Seek(FileHandle, std::int64_t, SeekOrigin, std::uint32_t& position) override {
    position = 0;
    return dos_error::kNone;
  }
  DosError Length(FileHandle, std::uint32_t& length) override {
    length = static_cast<std::uint32_t>(written.size());
    return dos_error::kNone;
  }
  DosError Close(FileHandle) override { return dos_error::kNone; }
  DosError GetFileTime(FileHandle, std::uint16_t& date, std::uint16_t& time) override {
    date = 0x21;
    time = 0;
    return dos_error::kNone;
  }
  DosError SetFileTime(FileHandle, std::uint16_t, std::uint16_t) override { return dos_error::kNone; }
  DosError Delete(const std::string&) override { return dos_error::kNone; }
  DosError Rename(const std::string&, const std::string&) override { return dos_error::kNone; }
  DosError CreateReplacement(const std::string&, FileHandle& handle) override {
    handle = 6;
    return dos_error::kNone;
  }
  DosError CommitReplacement(FileHandle) override { return dos_error::kNone; }

  std::string written;
  std::vector<std::string> entries{"A.TXT", "B.TXT", "C.TXT"};
  // One position for the whole stub: a second search started midway would restart the first.
  std::size_t next = 0;
};

TEST(FaultyFiles, PassesThroughUntilTheChosenCallThenFailsUntilHealed) {
  StubFiles stub;
  FaultyFiles files(stub);
  FileHandle handle = 0;
  // Two calls are let through and the third is the first to fail. The fourth shows that the
  // failure stays instead of striking once.
  files.FailAfterCalls(FileOperation::kCreate, 2, dos_error::kAccessDenied);
  EXPECT_EQ(files.Create("A.PCX", handle), dos_error::kNone);
  EXPECT_EQ(files.Create("B.PCX", handle), dos_error::kNone);
  EXPECT_EQ(files.Create("C.PCX", handle), dos_error::kAccessDenied);
  EXPECT_EQ(files.Create("D.PCX", handle), dos_error::kAccessDenied);
  // Failed calls count as well: 2 passed + 2 failed = 4.
  EXPECT_EQ(files.Calls(FileOperation::kCreate), 4u);
  // Other operations are not affected.
  EXPECT_EQ(files.OpenForReading("A.TXT", handle), dos_error::kNone);
  files.Heal();
  EXPECT_EQ(files.Create("E.PCX", handle), dos_error::kNone);
}

TEST(FaultyFiles, FailingCallsLeaveOutputsAlone) {
  StubFiles stub;
  FaultyFiles files(stub);
  files.Fail(FileOperation::kCurrentDirectory, dos_error::kNotSameDevice);
  files.Fail(FileOperation::kGetAttributes, dos_error::kPathNotFound);
  // The stub would answer "WORK", so an unchanged "before" proves that the failing call neither
  // reached it nor cleared the string.
  std::string path = "before";
  EXPECT_EQ(files.CurrentDirectory(0, path), dos_error::kNotSameDevice);
  EXPECT_EQ(path, "before");
  std::uint8_t attributes = 0x77;
  EXPECT_EQ(files.GetAttributes("X", attributes), dos_error::kPathNotFound);
  EXPECT_EQ(attributes, 0x77);
  // The transferred count is the exception to outputs being left alone: a failed read sets it to
  // 0. Starting from 99 shows that the double wrote it, and a read that got through would have
  // given 1.
  std::size_t done = 99;
  char byte = 0;
  files.Fail(FileOperation::kRead, dos_error::kReadFault);
  EXPECT_EQ(files.Read(5, &byte, 1, done), dos_error::kReadFault);
  EXPECT_EQ(done, 0u);
}

// Each operation that can fail is counted and failed under its own name,
// the host's as well as DOS's: none reaches the drive below unseen.
TEST(FaultyFiles, EveryOperationFailsUnderItsOwnName) {
  // The call takes the double as a parameter, so that one row can be run against a fresh instance
  // inside the loop.
  struct Case {
    FileOperation operation;
    std::function<DosError(FaultyFiles&)> call;
  };
  // Shared by the lambdas, which capture them by reference. Their values carry over from row to
  // row, which does no harm because only the returned codes are compared.
  FileHandle handle = 5;
  std::string text;
  std::uint8_t attributes = 0;
  std::size_t done = 0;
  char byte = 0;
  std::uint32_t number = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  HostFileStamp stamp;
  bool reaches = false;
  FindData area;
  const Case cases[] = {
      {FileOperation::kCurrentDirectory, [&](FaultyFiles& f) { return f.CurrentDirectory(0, text); }},
      {FileOperation::kFindFirst, [&](FaultyFiles& f) { return f.FindFirst("*.*", 0, area); }},
      {FileOperation::kFindNext, [&](FaultyFiles& f) { return f.FindNext(area); }},
      {FileOperation::kGetAttributes, [&](FaultyFiles& f) { return f.GetAttributes("A", attributes); }},
      {FileOperation::kSetAttributes, [&](FaultyFiles& f) { return f.SetAttributes("A", 0); }},
      {FileOperation::kOpenForReading, [&](FaultyFiles& f) { return f.OpenForReading("A", handle); }},
      {FileOperation::kCreate, [&](FaultyFiles& f) { return f.Create("A", handle); }},
      {FileOperation::kRead, [&](FaultyFiles& f) { return f.Read(5, &byte, 1, done); }},
      {FileOperation::kWrite, [&](FaultyFiles& f) { return f.Write(5, "x", 1, done); }},
      {FileOperation::kSeek, [&](FaultyFiles& f) { return f.Seek(5, 0, SeekOrigin::kStart, number); }},
      {FileOperation::kLength, [&](FaultyFiles& f) { return f.Length(5, number); }},
      {FileOperation::kClose, [&](FaultyFiles& f) { return f.Close(5); }},
      {FileOperation::kGetFileTime, [&](FaultyFiles& f) { return f.GetFileTime(5, date, time); }},
      {FileOperation::kSetFileTime, [&](FaultyFiles& f) { return f.SetFileTime(5, date, time); }},
      {FileOperation::kDelete, [&](FaultyFiles& f) { return f.Delete("A"); }},
      {FileOperation::kRename, [&](FaultyFiles& f) { return f.Rename("A", "B"); }},
      {FileOperation::kCreateReplacement, [&](FaultyFiles& f) { return f.CreateReplacement("A", handle); }},
      {FileOperation::kCommitReplacement, [&](FaultyFiles& f) { return f.CommitReplacement(6); }},
      {FileOperation::kGetHostStamp, [&](FaultyFiles& f) { return f.GetHostStamp(5, stamp); }},
      {FileOperation::kReserve, [&](FaultyFiles& f) { return f.Reserve(5, 100); }},
      {FileOperation::kReadAt, [&](FaultyFiles& f) { return f.ReadAt(5, 7, &byte, 1, done); }},
      {FileOperation::kReachesReplacedEntry, [&](FaultyFiles& f) { return f.ReachesReplacedEntry(5, 6, reaches); }},
      {FileOperation::kDosPathOfHostPath, [&](FaultyFiles& f) { return f.DosPathOfHostPath("a", text); }},
      {FileOperation::kHoldsReplacedFile, [&](FaultyFiles& f) { return f.HoldsReplacedFile(5, 6, reaches); }},
      {FileOperation::kCreateReplacementAtHostPath,
       [&](FaultyFiles& f) { return f.CreateReplacementAtHostPath("a.pcx", handle); }},
      {FileOperation::kAttachStandardInput, [&](FaultyFiles& f) { return f.AttachStandardInput(0); }},
  };
  // A new operation needs its own row here; until then the sizes differ and the test stops before
  // the loop.
  ASSERT_EQ(std::size(cases), kFileOperationCount);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.operation));
    // A new pair for each row starts the counts at zero. It also lets the FindNext row succeed
    // without a FindFirst, as the stub's position begins at the first entry.
    StubFiles stub;
    FaultyFiles files(stub);
    EXPECT_EQ(c.call(files), dos_error::kNone);
    files.Fail(c.operation, dos_error::kWriteProtected);
    EXPECT_EQ(c.call(files), dos_error::kWriteProtected);
    EXPECT_EQ(files.Calls(c.operation), 2u);
    // The total equals the operation's own count, so neither call was also booked under another
    // operation.
    EXPECT_EQ(files.AllCalls(), 2u);
    // One entry for two calls: the call that succeeded is not listed.
    EXPECT_EQ(files.Failed(), std::vector<FileOperation>{c.operation});
  }
}

TEST(FaultyFiles, DiskFillsUpAfterTheByteBudget) {
  StubFiles stub;
  FaultyFiles files(stub);
  // Of 10 bytes the first write uses 6. The second asks for 6, gets the remaining 4 ("ghij") and
  // reports the full disk together with that partial count; the third finds nothing left and moves
  // 0.
  files.FailWriteAfterBytes(10);
  std::size_t done = 0;
  EXPECT_EQ(files.Write(5, "abcdef", 6, done), dos_error::kNone);
  EXPECT_EQ(done, 6u);
  EXPECT_EQ(files.Write(5, "ghijkl", 6, done), dos_error::kDiskFull);
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(files.Write(5, "mn", 2, done), dos_error::kDiskFull);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(stub.written, "abcdefghij");
}

TEST(FaultyFiles, ShortWriteWithoutErrorCode) {
  StubFiles stub;
  FaultyFiles files(stub);
  // With kNone as the error, the shortage shows only in the count, 3 of 6, so code under test has
  // to compare `done` with what it asked for.
  files.FailWriteAfterBytes(3, dos_error::kNone);
  std::size_t done = 0;
  EXPECT_EQ(files.Write(5, "abcdef", 6, done), dos_error::kNone);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(stub.written, "abc");
}

TEST(FaultyFiles, SearchBreaksOffOrLosesNames) {
  StubFiles stub;
  FaultyFiles files(stub);
  FindData area;
  // The allowance spans both find calls: FindFirst uses it up, and the next find still succeeds
  // but with an empty name.
  files.BlankNamesAfter(1);
  ASSERT_EQ(files.FindFirst("*.*", 0, area), dos_error::kNone);
  EXPECT_EQ(area.name, "A.TXT");
  ASSERT_EQ(files.FindNext(area), dos_error::kNone);
  EXPECT_EQ(area.name, "");
  // Without this the names would still be blanked in the second half.
  files.Heal();
  // Counting starts afresh with the rule: the FindNext made earlier does not use up the one
  // permitted call, and neither does the FindFirst below.
  files.FailAfterCalls(FileOperation::kFindNext, 1, dos_error::kGeneralFailure);
  ASSERT_EQ(files.FindFirst("*.*", 0, area), dos_error::kNone);
  EXPECT_EQ(files.FindNext(area), dos_error::kNone);
  EXPECT_EQ(area.name, "B.TXT");
  EXPECT_EQ(files.FindNext(area), dos_error::kGeneralFailure);
}

TEST(FaultyFiles, ReportsAChosenCurrentDrive) {
  StubFiles stub;
  FaultyFiles files(stub);
  EXPECT_EQ(files.CurrentDrive(), 2);
  // Drive 0 is a real choice, not a sign for "no override"; Heal is what brings back the stub's
  // answer.
  files.ReportCurrentDrive(0);
  EXPECT_EQ(files.CurrentDrive(), 0);
  files.Heal();
  EXPECT_EQ(files.CurrentDrive(), 2);
}

}  // namespace
}  // namespace pagima
