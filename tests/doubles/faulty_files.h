// FaultyFiles: a drive decorator for tests. It passes every operation to
// another drive and makes chosen operations fail with a chosen DOS error,
// so a test can reach every error path of a routine (a full disk in the
// middle of a write, a failing directory query, a search that breaks off,
// a read at an offset on a helper thread).
//
//   VirtualDrive drive(root, cwd);
//   FaultyFiles files(drive);
//   files.Fail(FileOperation::kFindFirst, dos_error::kNotSameDevice);
//   files.FailAfterCalls(FileOperation::kCreate, 2, dos_error::kAccessDenied);
//   files.FailWriteAfterBytes(1000);  // the disk fills up after 1000 bytes
//   files.FailCallNumber(7, dos_error::kWriteFault);  // the 7th call of any kind
//   files.Heal();                     // back to plain pass-through
//
// A failing call does not reach the inner service and leaves its outputs
// as they were, except Read, ReadAt and Write, whose `done` is set (0, or
// the part that fitted for FailWriteAfterBytes), and Close and
// CommitReplacement, which release the handle all the same. Faults stay
// until Heal. LongPathName and HostNameOf, which have no error to give,
// pass through and are not counted.
//
// ReadAt may be called from several threads at once, as the drive below
// allows; the counting and the faults are shared by them under a lock, so
// a fault chosen by number hits one of those reads, whichever comes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/host_files.h"

namespace pagima {

enum class FileOperation : std::uint8_t {
  kCurrentDirectory,
  kFindFirst,
  kFindNext,
  kGetAttributes,
  kSetAttributes,
  kOpenForReading,
  kCreate,
  kRead,
  kWrite,
  kSeek,
  kLength,
  kClose,
  kGetFileTime,
  kSetFileTime,
  kDelete,
  kRename,
  kCreateReplacement,
  kCommitReplacement,
  kGetHostStamp,
  kReserve,
  kReadAt,
  kReachesReplacedEntry,
  kDosPathOfHostPath,
  kHoldsReplacedFile,
  kCreateReplacementAtHostPath,
  kAttachStandardInput,
};
inline constexpr std::size_t kFileOperationCount = 26;

class FaultyFiles final : public DriveFiles {
 public:
  explicit FaultyFiles(DriveFiles& inner) : inner_(inner) {}

  // Every call of `operation` fails with `error`.
  void Fail(FileOperation operation, DosError error) { FailAfterCalls(operation, 0, error); }
  // The first `calls` calls of `operation` from now pass through; every
  // later one fails with `error`.
  void FailAfterCalls(FileOperation operation, std::size_t calls, DosError error);
  // Counting every call of every operation from now on (CurrentDrive,
  // which cannot fail, aside), the `number`-th call (from 1) fails with
  // `error`; the calls before and after it pass through.
  void FailCallNumber(std::size_t number, DosError error);
  // Runs `action` once, just before the call of `operation` that follows
  // `calls` more calls of it (0: the next one), which then goes on as
  // usual: a test changes the world between two steps of a routine.
  void BeforeCall(FileOperation operation, std::size_t calls, std::function<void()> action);
  // Writes pass through until `bytes` bytes in total have been written from
  // now on. The write that would go past writes only the part that fits,
  // reports it in `done` and returns `error`; later writes write nothing.
  // With error kNone the writes come back short without an error code, as
  // a full disk answers on some DOS versions.
  void FailWriteAfterBytes(std::uint64_t bytes, DosError error = dos_error::kDiskFull);
  // After `entries` entries have been found from now on (by FindFirst and
  // FindNext together), every further entry comes back without a name.
  void BlankNamesAfter(std::size_t entries);
  // CurrentDrive answers `drive` (0 = A) instead of the inner answer.
  void ReportCurrentDrive(std::uint8_t drive) { current_drive_ = drive; }
  // Removes every fault; the call counts go on.
  void Heal();

  // Calls of `operation` made through this decorator, failed ones included.
  std::size_t Calls(FileOperation operation) const;

  std::uint8_t CurrentDrive() override;
  DosError CurrentDirectory(std::uint8_t drive, std::string& path) override;
  DosError FindFirst(const std::string& mask, std::uint8_t attributes, FindData& area) override;
  DosError FindNext(FindData& area) override;
  DosError GetAttributes(const std::string& name, std::uint8_t& attributes) override;
  DosError SetAttributes(const std::string& name, std::uint8_t attributes) override;
  DosError OpenForReading(const std::string& name, FileHandle& handle) override;
  DosError Create(const std::string& name, FileHandle& handle) override;
  DosError Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& done) override;
  DosError ReadAt(FileHandle handle, std::uint64_t offset, void* buffer, std::size_t count,
                  std::size_t& done) override;
  DosError Write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done) override;
  DosError Seek(FileHandle handle, std::int64_t offset, SeekOrigin origin, std::uint32_t& position) override;
  DosError Length(FileHandle handle, std::uint32_t& length) override;
  DosError Close(FileHandle handle) override;
  DosError GetFileTime(FileHandle handle, std::uint16_t& date, std::uint16_t& time) override;
  DosError SetFileTime(FileHandle handle, std::uint16_t date, std::uint16_t time) override;
  DosError GetHostStamp(FileHandle handle, HostFileStamp& stamp) override;
  DosError Reserve(FileHandle handle, std::uint64_t length) override;
  DosError Delete(const std::string& name) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  DosError CreateReplacement(const std::string& name, FileHandle& handle) override;
  DosError DosPathOfHostPath(const std::string& host_path, std::string& dos_path) override;
  std::string LongPathName(const std::string& dos_path) override { return inner_.LongPathName(dos_path); }
  std::string HostNameOf(const std::string& dos_path) override { return inner_.HostNameOf(dos_path); }
  std::string HostPathOf(const std::string& dos_path) override { return inner_.HostPathOf(dos_path); }
  // The failures it makes have no host call behind them: their words are
  // those of their DOS error.
  std::string HostReason(DosError error) override { return HostReasonOfDosError(error); }
  DosError CommitReplacement(FileHandle handle) override;
  DosError ReachesReplacedEntry(FileHandle file, FileHandle replacement, bool& reaches) override;
  DosError HoldsReplacedFile(FileHandle file, FileHandle replacement, bool& holds) override;
  DosError CreateReplacementAtHostPath(const std::string& host_path, FileHandle& handle) override;
  DosError AttachStandardInput(int descriptor) override;

  // Calls of every operation made through this decorator, failed ones included.
  std::size_t AllCalls() const;
  // The operations called through this decorator at least once.
  std::set<FileOperation> Used() const;
  // The operations made to fail so far, in order.
  std::vector<FileOperation> Failed() const;

 private:
  struct Fault {
    bool armed = false;
    std::size_t passes_left = 0;
    DosError error = dos_error::kNone;
  };

  static std::size_t Index(FileOperation operation) { return static_cast<std::size_t>(operation); }
  // Counts the call and runs the actions due before it; true with `error`
  // set when it is to fail.
  bool Injected(FileOperation operation, DosError& error);
  // The same under the lock, handing out the actions due.
  bool Counted(FileOperation operation, DosError& error, std::vector<std::function<void()>>& due);
  // Applies the blank-name fault to an entry just found.
  void AfterFound(FindData& area);

  DriveFiles& inner_;
  mutable std::mutex lock_;  // over everything below: ReadAt comes from several threads
  std::array<Fault, kFileOperationCount> faults_{};
  std::array<std::size_t, kFileOperationCount> calls_{};
  std::optional<std::uint64_t> write_budget_;
  DosError write_budget_error_ = dos_error::kNone;
  std::optional<std::size_t> names_left_;
  std::optional<std::uint8_t> current_drive_;
  struct Action {
    FileOperation operation;
    std::size_t passes_left;
    std::function<void()> run;
  };
  std::vector<Action> actions_;
  std::size_t all_calls_ = 0;
  std::vector<FileOperation> failed_;
  std::optional<std::size_t> failing_call_;  // in all_calls_ numbering
  DosError failing_call_error_ = dos_error::kNone;
};

}  // namespace pagima
