/*
 * Each counted operation first goes through Injected, which counts the call, runs the actions due
 * before it and decides whether it fails; if not, the call is handed to the inner drive. Counters,
 * faults and waiting actions are shared under one lock, which is released before actions run and
 * before inner calls, except for a budgeted write. Two faults act after that check: the write
 * budget inside Write, and the blanking of names after a successful search.
 */
#include "doubles/faulty_files.h"

#include <algorithm>
#include <utility>

namespace pagima {

void FaultyFiles::FailAfterCalls(FileOperation operation, std::size_t calls, DosError error) {
  const std::lock_guard<std::mutex> hold(lock_);
  // Each operation has one fault slot, so a new fault replaces the earlier one and its count
  // starts afresh.
  faults_[Index(operation)] = Fault{true, calls, error};
}

void FaultyFiles::FailCallNumber(std::size_t number, DosError error) {
  const std::lock_guard<std::mutex> hold(lock_);
  // Stored as an absolute call number: after 10 calls, number 3 means call 13. Number 0 would name
  // a call already counted, so it does not fire.
  failing_call_ = all_calls_ + number;
  failing_call_error_ = error;
}

void FaultyFiles::BeforeCall(FileOperation operation, std::size_t calls, std::function<void()> action) {
  const std::lock_guard<std::mutex> hold(lock_);
  // Actions add up rather than replace each other; several due before the same call run in the
  // order they were added.
  actions_.push_back(Action{operation, calls, std::move(action)});
}

void FaultyFiles::FailWriteAfterBytes(std::uint64_t bytes, DosError error) {
  const std::lock_guard<std::mutex> hold(lock_);
  // Replaces whatever is left of an earlier budget instead of adding to it.
  write_budget_ = bytes;
  write_budget_error_ = error;
}

void FaultyFiles::BlankNamesAfter(std::size_t entries) {
  const std::lock_guard<std::mutex> hold(lock_);
  names_left_ = entries;
}

std::size_t FaultyFiles::Calls(FileOperation operation) const {
  const std::lock_guard<std::mutex> hold(lock_);
  return calls_[Index(operation)];
}

std::size_t FaultyFiles::AllCalls() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return all_calls_;
}

std::set<FileOperation> FaultyFiles::Used() const {
  const std::lock_guard<std::mutex> hold(lock_);
  std::set<FileOperation> used;
  // The cast back from index to operation relies on the enumerators running from 0 without gaps
  // and on kFileOperationCount matching their number.
  for (std::size_t op = 0; op < kFileOperationCount; ++op) {
    if (calls_[op] > 0) used.insert(static_cast<FileOperation>(op));
  }
  return used;
}

// Lists failures chosen by operation or by call number; a write cut short by the budget and a
// blanked name are not entered.
std::vector<FileOperation> FaultyFiles::Failed() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return failed_;
}

// Drops waiting actions and the reported drive along with the faults, but keeps the list of failed
// operations.
void FaultyFiles::Heal() {
  const std::lock_guard<std::mutex> hold(lock_);
  faults_ = {};
  write_budget_.reset();
  names_left_.reset();
  current_drive_.reset();
  failing_call_.reset();
  actions_.clear();
}

// An action may call this drive again, and those calls are counted too. The decision to fail is
// already made by then, so a fault set by the action does not affect the call it precedes.
bool FaultyFiles::Injected(FileOperation operation, DosError& error) {
  std::vector<std::function<void()>> due;
  const bool fails = Counted(operation, error, due);
  // The actions run outside the lock: they may call this drive.
  for (const auto& run : due) run();
  return fails;
}

bool FaultyFiles::Counted(FileOperation operation, DosError& error, std::vector<std::function<void()>>& due) {
  const std::lock_guard<std::mutex> hold(lock_);
  ++calls_[Index(operation)];
  // An action set with 2 calls to pass is counted down to 1 and 0 by two calls of its operation
  // and taken out on the third, so it runs once.
  for (auto it = actions_.begin(); it != actions_.end();) {
    if (it->operation == operation && it->passes_left == 0) {
      due.push_back(std::move(it->run));
      it = actions_.erase(it);
      continue;
    }
    if (it->operation == operation) --it->passes_left;
    ++it;
  }
  // An unset failing_call_ compares unequal to any count. A call failed here returns before the
  // fault of its own operation is looked at, so it uses up none of that fault's passes.
  if (++all_calls_ == failing_call_) {
    error = failing_call_error_;
    failed_.push_back(operation);
    return true;
  }
  Fault& fault = faults_[Index(operation)];
  if (!fault.armed) return false;
  // With 2 passes, two calls go through; the count then stays at 0, so the third and later calls
  // fail until the fault is replaced or healed.
  if (fault.passes_left > 0) {
    --fault.passes_left;
    return false;
  }
  error = fault.error;
  failed_.push_back(operation);
  return true;
}

void FaultyFiles::AfterFound(FindData& area) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (!names_left_) return;
  if (*names_left_ == 0) {
    // Only the name is cleared: the search still reports success, and the count stays at 0 so that
    // later entries are blanked as well.
    area.name.clear();
  } else {
    --*names_left_;
  }
}

std::uint8_t FaultyFiles::CurrentDrive() {
  // The inner drive is asked even when a reported drive overrides its answer, and before the lock
  // is taken.
  const std::uint8_t inner = inner_.CurrentDrive();
  const std::lock_guard<std::mutex> hold(lock_);
  return current_drive_.value_or(inner);
}

DosError FaultyFiles::CurrentDirectory(std::uint8_t drive, std::string& path) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kCurrentDirectory, error)) return error;
  return inner_.CurrentDirectory(drive, path);
}

DosError FaultyFiles::FindFirst(const std::string& mask, std::uint8_t attributes, FindData& area) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kFindFirst, error)) return error;
  error = inner_.FindFirst(mask, attributes, area);
  // Only an entry really found uses up a name; a search that ends or fails leaves the count alone.
  if (error == dos_error::kNone) AfterFound(area);
  return error;
}

DosError FaultyFiles::FindNext(FindData& area) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kFindNext, error)) return error;
  error = inner_.FindNext(area);
  if (error == dos_error::kNone) AfterFound(area);
  return error;
}

DosError FaultyFiles::GetAttributes(const std::string& name, std::uint8_t& attributes) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kGetAttributes, error)) return error;
  return inner_.GetAttributes(name, attributes);
}

DosError FaultyFiles::SetAttributes(const std::string& name, std::uint8_t attributes) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kSetAttributes, error)) return error;
  return inner_.SetAttributes(name, attributes);
}

DosError FaultyFiles::OpenForReading(const std::string& name, FileHandle& handle) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kOpenForReading, error)) return error;
  return inner_.OpenForReading(name, handle);
}

DosError FaultyFiles::Create(const std::string& name, FileHandle& handle) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kCreate, error)) return error;
  return inner_.Create(name, handle);
}

DosError FaultyFiles::Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& done) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kRead, error)) {
    // A caller that looks at the count after a failure finds 0, not a value left from an earlier
    // read.
    done = 0;
    return error;
  }
  return inner_.Read(handle, buffer, count, done);
}

DosError FaultyFiles::ReadAt(FileHandle handle, std::uint64_t offset, void* buffer, std::size_t count,
                             std::size_t& done) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kReadAt, error)) {
    done = 0;
    return error;
  }
  // No lock is held here, so reads from several threads can overlap in the inner drive.
  return inner_.ReadAt(handle, offset, buffer, count, done);
}

DosError FaultyFiles::Write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kWrite, error)) {
    done = 0;
    return error;
  }
  // A lock that can be released early is needed, because a write without a budget must not hold up
  // other calls while the inner drive works.
  std::unique_lock<std::mutex> hold(lock_);
  if (!write_budget_) {
    hold.unlock();
    return inner_.Write(handle, buffer, count, done);
  }
  // A budgeted write is made under the lock, so that the budget is spent
  // in the order of the writes.
  if (*write_budget_ >= count) {
    // The budget is charged with the bytes the inner drive reports as written, and capped so that
    // the unsigned value cannot wrap below zero.
    error = inner_.Write(handle, buffer, count, done);
    *write_budget_ -= std::min<std::uint64_t>(done, *write_budget_);
    return error;
  }
  // Only part of this write fits.
  const std::size_t fits = static_cast<std::size_t>(*write_budget_);
  done = 0;
  if (fits > 0) {
    error = inner_.Write(handle, buffer, fits, done);
    *write_budget_ -= std::min<std::uint64_t>(done, *write_budget_);
    // A real failure of the inner drive takes precedence over the budget's error.
    if (error != dos_error::kNone) return error;
  }
  return write_budget_error_;
}

DosError FaultyFiles::Seek(FileHandle handle, std::int64_t offset, SeekOrigin origin, std::uint32_t& position) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kSeek, error)) return error;
  return inner_.Seek(handle, offset, origin, position);
}

DosError FaultyFiles::Length(FileHandle handle, std::uint32_t& length) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kLength, error)) return error;
  return inner_.Length(handle, length);
}

DosError FaultyFiles::Close(FileHandle handle) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kClose, error)) {
    // A close that fails still releases the handle, as the real one does.
    inner_.Close(handle);
    // The inner Close is called directly, so it adds no second kClose call, and its result gives
    // way to the injected error.
    return error;
  }
  return inner_.Close(handle);
}

DosError FaultyFiles::GetFileTime(FileHandle handle, std::uint16_t& date, std::uint16_t& time) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kGetFileTime, error)) return error;
  return inner_.GetFileTime(handle, date, time);
}

DosError FaultyFiles::SetFileTime(FileHandle handle, std::uint16_t date, std::uint16_t time) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kSetFileTime, error)) return error;
  return inner_.SetFileTime(handle, date, time);
}

DosError FaultyFiles::GetHostStamp(FileHandle handle, HostFileStamp& stamp) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kGetHostStamp, error)) return error;
  return inner_.GetHostStamp(handle, stamp);
}

// Reserving space does not touch the write budget; only Write spends it.
DosError FaultyFiles::Reserve(FileHandle handle, std::uint64_t length) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kReserve, error)) return error;
  return inner_.Reserve(handle, length);
}

DosError FaultyFiles::ReachesReplacedEntry(FileHandle file, FileHandle replacement, bool& reaches) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kReachesReplacedEntry, error)) return error;
  return inner_.ReachesReplacedEntry(file, replacement, reaches);
}

DosError FaultyFiles::HoldsReplacedFile(FileHandle file, FileHandle replacement, bool& holds) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kHoldsReplacedFile, error)) return error;
  return inner_.HoldsReplacedFile(file, replacement, holds);
}

// Counted apart from Create and CreateReplacement, so a fault set on one of the three leaves the
// other two passing.
DosError FaultyFiles::CreateReplacementAtHostPath(const std::string& host_path, FileHandle& handle) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kCreateReplacementAtHostPath, error)) return error;
  return inner_.CreateReplacementAtHostPath(host_path, handle);
}

DosError FaultyFiles::AttachStandardInput(int descriptor) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kAttachStandardInput, error)) return error;
  return inner_.AttachStandardInput(descriptor);
}

DosError FaultyFiles::DosPathOfHostPath(const std::string& host_path, std::string& dos_path) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kDosPathOfHostPath, error)) return error;
  return inner_.DosPathOfHostPath(host_path, dos_path);
}

DosError FaultyFiles::Delete(const std::string& name) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kDelete, error)) return error;
  return inner_.Delete(name);
}

// An injected failure returns before the inner drive is asked, so both names stay as they were.
DosError FaultyFiles::Rename(const std::string& from, const std::string& to) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kRename, error)) return error;
  return inner_.Rename(from, to);
}

DosError FaultyFiles::CreateReplacement(const std::string& name, FileHandle& handle) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kCreateReplacement, error)) return error;
  return inner_.CreateReplacement(name, handle);
}

DosError FaultyFiles::CommitReplacement(FileHandle handle) {
  DosError error = dos_error::kNone;
  if (Injected(FileOperation::kCommitReplacement, error)) {
    // A commit that fails discards the file, as the real one does.
    inner_.Close(handle);
    // The discarding Close is not counted as a kClose call, and a fault set on kClose does not
    // affect it.
    return error;
  }
  return inner_.CommitReplacement(handle);
}

}  // namespace pagima
