// A tiny in-memory file service for tests that read and write files:
// whole files by exact name, a disk capacity after which writes
// come up short (a full disk), and counters of what was asked. Every file
// keeps the DOS time of 1980-01-01 0:00; its host stamp counts the times
// its content was put or written. It has no host names, links or room to
// set aside.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/host_files.h"

namespace pagima::testing {

// Calls on a handle go from its number to a name through open_, then from the name to content in
// files, so handles on one name see the same bytes while each keeps its own position. Tests may
// also fill or inspect files directly, but only Put, Create, Write and CommitReplacement advance
// the count behind the host stamp.
class MemoryFiles final : public DriveFiles {
 public:
  using Bytes = std::vector<unsigned char>;

  std::map<std::string, Bytes> files;
  // Only Write heeds this limit: Put and direct changes to files may exceed it. Open replacements
  // count toward the space used.
  std::size_t disk_capacity = static_cast<std::size_t>(-1);  // bytes all files may hold
  // The largest count asked of Read, not what it delivered. ReadAt leaves it alone, so threads
  // reading at once do not write to a shared field.
  std::size_t largest_read = 0;
  // A read at an offset that reaches this byte fails with kReadFault.
  std::uint64_t failing_byte = ~std::uint64_t{0};
  std::string current_directory;  // of drive C:, without drive and first "\"

  void Put(const std::string& name, const std::string& text) {
    files[name] = Bytes(text.begin(), text.end());
    ++changes_[name];
  }
  bool Has(const std::string& name) const { return files.count(name) != 0; }
  std::size_t OpenHandles() const { return open_.size(); }

  std::uint8_t CurrentDrive() override { return 2; }
  DosError CurrentDirectory(std::uint8_t, std::string& path) override {
    path = current_directory;
    return dos_error::kNone;
  }
  DosError FindFirst(const std::string&, std::uint8_t, FindData&) override { return dos_error::kNoMoreFiles; }
  DosError FindNext(FindData&) override { return dos_error::kNoMoreFiles; }
  DosError GetAttributes(const std::string& name, std::uint8_t& attributes) override {
    attributes = dos_attr::kArchive;
    return Has(name) ? dos_error::kNone : dos_error::kFileNotFound;
  }
  DosError SetAttributes(const std::string&, std::uint8_t) override { return dos_error::kAccessDenied; }

  DosError OpenForReading(const std::string& name, FileHandle& handle) override {
    if (!Has(name)) return dos_error::kFileNotFound;
    handle = next_++;
    open_[handle] = Open{name, 0};
    return dos_error::kNone;
  }
  // An existing file is emptied at once, unlike with CreateReplacement, which leaves the old
  // content in place until the commit.
  DosError Create(const std::string& name, FileHandle& handle) override {
    files[name].clear();
    ++changes_[name];
    handle = next_++;
    open_[handle] = Open{name, 0};
    return dos_error::kNone;
  }
  DosError Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& done) override {
    done = 0;
    auto it = open_.find(handle);
    if (it == open_.end()) return dos_error::kInvalidHandle;
    const Bytes& bytes = files[it->second.name];
    // The inner min keeps the subtraction from wrapping when Seek has left the position past the
    // end: 10 bytes read at position 12 give 10 - 10 = 0. The end of the file is therefore kNone
    // with done 0, not an error.
    done = std::min(count, bytes.size() - std::min(bytes.size(), it->second.position));
    if (done > 0) std::memcpy(buffer, bytes.data() + it->second.position, done);
    it->second.position += done;
    largest_read = std::max(largest_read, count);
    return dos_error::kNone;
  }
  // Reads at an offset, as the host's drive does: from several threads at
  // once, while another writes another open file (Write only looks up the
  // files already there, with at()).
  DosError ReadAt(FileHandle handle, std::uint64_t offset, void* buffer, std::size_t count,
                  std::size_t& done) override {
    done = 0;
    const auto it = open_.find(handle);
    if (it == open_.end()) return dos_error::kInvalidHandle;
    // Written as a difference so that offset + count cannot overflow. With offset 100 and count
    // 50, a failing byte of 149 is hit (49 < 50) and one of 150 is not.
    if (offset <= failing_byte && failing_byte - offset < count) return dos_error::kReadFault;
    const Bytes& bytes = files.at(it->second.name);
    const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes.size()));
    done = std::min(count, bytes.size() - from);
    if (done > 0) std::memcpy(buffer, bytes.data() + from, done);
    return dos_error::kNone;
  }
  DosError Reserve(FileHandle, std::uint64_t) override { return dos_error::kInvalidFunction; }
  DosError Write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done) override {
    done = 0;
    auto it = open_.find(handle);
    if (it == open_.end()) return dos_error::kInvalidHandle;
    std::size_t used = 0;
    for (const auto& [n, b] : files) used += b.size();
    // A short write still returns kNone, so the caller has to compare done with count. With a
    // capacity of 10 and 7 bytes used, a write of 5 takes 3. The min yields no room, instead of a
    // huge unsigned number, when the files already exceed the capacity.
    done = std::min(count, disk_capacity - std::min(disk_capacity, used));
    Bytes& bytes = files.at(it->second.name);
    const auto* p = static_cast<const unsigned char*>(buffer);
    bytes.insert(bytes.end(), p, p + done);
    ++changes_[it->second.name];
    it->second.position += done;
    return dos_error::kNone;
  }
  DosError Seek(FileHandle handle, std::int64_t offset, SeekOrigin origin, std::uint32_t& position) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return dos_error::kInvalidHandle;
    const std::int64_t base = origin == SeekOrigin::kStart     ? 0
                              : origin == SeekOrigin::kCurrent ? static_cast<std::int64_t>(it->second.position)
                                                               : static_cast<std::int64_t>(files[it->second.name].size());
    // A refused seek leaves the old position in force. Positions past the end are accepted. In a
    // file of 10 bytes, -4 from the end gives 6 and -11 gives kSeekError.
    if (base + offset < 0) return dos_error::kSeekError;
    it->second.position = static_cast<std::size_t>(base + offset);
    position = static_cast<std::uint32_t>(it->second.position);
    return dos_error::kNone;
  }
  DosError Length(FileHandle handle, std::uint32_t& length) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return dos_error::kInvalidHandle;
    length = static_cast<std::uint32_t>(files[it->second.name].size());
    return dos_error::kNone;
  }
  DosError Close(FileHandle handle) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return dos_error::kInvalidHandle;
    // Only a replacement has a target, so an ordinary file outlives its handle. This must precede
    // open_.erase(it), which destroys the name used here.
    if (!it->second.target.empty()) files.erase(it->second.name);
    open_.erase(it);
    return dos_error::kNone;
  }
  DosError GetFileTime(FileHandle, std::uint16_t& date, std::uint16_t& time) override {
    // DOS packs the year since 1980 from bit 9, the month from bit 5 and the day below: 0 << 9 | 1
    // << 5 | 1 = 0x21.
    date = 0x21;  // 1980-01-01
    time = 0;
    return dos_error::kNone;
  }
  DosError SetFileTime(FileHandle, std::uint16_t, std::uint16_t) override { return dos_error::kGeneralFailure; }
  DosError GetHostStamp(FileHandle handle, HostFileStamp& stamp) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return dos_error::kInvalidHandle;
    stamp = HostFileStamp{};
    // A count, unlike a clock, differs even between two changes made in quick succession.
    stamp.changed_nanoseconds = static_cast<std::int64_t>(changes_[it->second.name]);
    return dos_error::kNone;
  }
  DosError HoldsReplacedFile(FileHandle, FileHandle, bool& holds) override {
    holds = false;
    return dos_error::kNone;
  }
  DosError CreateReplacementAtHostPath(const std::string&, FileHandle&) override { return dos_error::kInvalidFunction; }
  DosError AttachStandardInput(int) override { return dos_error::kInvalidFunction; }
  DosError ReachesReplacedEntry(FileHandle, FileHandle, bool& reaches) override {
    reaches = false;
    return dos_error::kNone;
  }
  DosError DosPathOfHostPath(const std::string&, std::string&) override { return dos_error::kFileNotFound; }
  std::string LongPathName(const std::string& dos_path) override { return dos_path; }
  std::string HostNameOf(const std::string&) override { return {}; }
  std::string HostPathOf(const std::string& dos_path) override { return dos_path; }
  std::string HostReason(DosError error) override { return HostReasonOfDosError(error); }
  // The change count outlives the file: Put, Delete and Put again give stamp 2, so the new file
  // differs from the old one.
  DosError Delete(const std::string& name) override {
    return files.erase(name) == 1 ? dos_error::kNone : dos_error::kFileNotFound;
  }
  DosError Rename(const std::string&, const std::string&) override { return dos_error::kGeneralFailure; }
  // A replacement is kept under a name of its own ending in "~" until it
  // is committed; a close discards it.
  DosError CreateReplacement(const std::string& name, FileHandle& handle) override {
    handle = next_++;
    // The handle number keeps names apart: "X" under handle 7 becomes "X~7", so two replacements
    // of one file can be open together.
    const std::string hidden = name + "~" + std::to_string(handle);
    files[hidden].clear();
    open_[handle] = Open{hidden, 0, name};
    return dos_error::kNone;
  }
  DosError CommitReplacement(FileHandle handle) override {
    auto it = open_.find(handle);
    if (it == open_.end() || it->second.target.empty()) return dos_error::kInvalidHandle;
    // Creates the target or takes the place of its old content. The entry in open_ goes last
    // because both names live in it; the handle is then closed, and a later Close on it gives
    // kInvalidHandle.
    files[it->second.target] = std::move(files[it->second.name]);
    files.erase(it->second.name);
    ++changes_[it->second.target];
    open_.erase(it);
    return dos_error::kNone;
  }

 private:
  struct Open {
    std::string name;
    std::size_t position;
    std::string target = {};  // a replacement's name to be
  };
  std::map<FileHandle, Open> open_;
  std::map<std::string, std::uint64_t> changes_;  // by name
  // Only grows, so the number of a closed handle is not handed out again and its later use is
  // noticed.
  FileHandle next_ = 5;
};

}  // namespace pagima::testing
