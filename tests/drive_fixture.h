// A temporary host tree mounted as drive C: with C:\WORK as the current
// directory, for the tests of the drive and of the file routines.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "doubles/fake_memory.h"
#include "doubles/faulty_files.h"
#include "platform/context.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/memory.h"

namespace pagima {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pagima-drive-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    MakeDir("work");
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  void MakeDir(const std::string& relative) const { std::filesystem::create_directories(Path(relative)); }
  // Makes the directories on the way as well.
  void MakeFile(const std::string& relative, const std::string& content = {}) const {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << content;
  }
  std::string Content(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The host names in a directory of the tree, hidden ones included.
  std::set<std::string> Names(const std::string& relative) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  bool Exists(const std::string& relative) const {
    struct stat info {};
    return ::lstat(Path(relative).c_str(), &info) == 0;
  }
  void Chmod(const std::string& relative, mode_t mode) const { ASSERT_EQ(::chmod(Path(relative).c_str(), mode), 0); }
  mode_t Mode(const std::string& relative) const {
    struct stat info {};
    ::stat(Path(relative).c_str(), &info);
    return info.st_mode & 07777;
  }
  // Local time stamp.
  static std::time_t Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
  }
  void SetMtime(const std::string& relative, std::time_t when) const {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path(relative).c_str(), times, 0), 0);
  }
  std::time_t Mtime(const std::string& relative) const {
    struct stat info {};
    ::stat(Path(relative).c_str(), &info);
    return info.st_mtim.tv_sec;
  }

 private:
  std::string root_;
};

// The tree, the drive over it (C:\WORK current), a fault injector over the
// drive and a platform whose files go through the injector.
class DriveTest : public ::testing::Test {
 protected:
  DriveTest() : drive(tree.Root(), tree.Path("work")), faults(drive) {
    platform.files = &faults;
    platform.memory = &memory;
  }

  TempTree tree;
  VirtualDrive drive;
  FaultyFiles faults;
  FakeMemory memory;
  Platform platform;
};

}  // namespace pagima
