// The path routines: any typed path, and any set of host names.
//   - a path that SplitPath accepts comes apart into an absolute upper-case
//     directory ending in "\", a lower-case name and extension with its
//     dot, each accepted by CheckFileName, and splitting the rebuilt name
//     gives the same three parts;
//   - the DOS names of a directory are valid 8.3 names, distinct as DOS
//     compares them, the same every time, found again by their DOS names,
//     matched by "*.*" and by themselves; an alias of ASCII letters passes
//     CheckFileName.
#include <set>
#include <string>
#include <vector>

#include "doubles/fake_memory.h"
#include "files/diva_paths.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "memory_files.h"
#include "platform/context.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/memory.h"

namespace pagima::fuzz {

namespace {

constexpr std::int16_t kDone = -1;
constexpr std::size_t kMostHostNames = 24;

bool IsAscii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 128) return false;
  }
  return true;
}

void CheckSplit(Platform& platform, const std::string& path) {
  std::string dir;
  std::string name;
  std::string ext;
  std::int16_t status = 0;
  SplitPath(platform, path, dir, name, ext, status);
  if (status != kDone) return;
  PAGIMA_FUZZ_CHECK(dir.size() >= 3 && dir[1] == ':' && dir[2] == '\\' && dir.back() == '\\');
  PAGIMA_FUZZ_CHECK(AsciiUpper(dir) == dir);
  PAGIMA_FUZZ_CHECK(AsciiLower(name) == name && AsciiLower(ext) == ext);
  PAGIMA_FUZZ_CHECK(!ext.empty() && ext[0] == '.' && ext.size() <= 4);
  PAGIMA_FUZZ_CHECK(CheckFileName(3, dir) > 0);
  PAGIMA_FUZZ_CHECK(CheckFileName(0, name + ext) > 0);
  std::string dir2;
  std::string name2;
  std::string ext2;
  SplitPath(platform, dir + name + ext, dir2, name2, ext2, status);
  PAGIMA_FUZZ_CHECK(status == kDone);
  PAGIMA_FUZZ_CHECK(dir2 == dir && name2 == name && ext2 == ext);
}

void CheckDosNames(const std::vector<std::string>& host_names) {
  const std::vector<std::string> dos = AssignDosNames(host_names);
  PAGIMA_FUZZ_CHECK(dos.size() == host_names.size());
  PAGIMA_FUZZ_CHECK(AssignDosNames(host_names) == dos);
  DirectoryNames names;
  names.Update(host_names);
  std::set<std::string> folded;
  for (std::size_t i = 0; i < dos.size(); ++i) {
    PAGIMA_FUZZ_CHECK(IsValidShortName(dos[i]));
    PAGIMA_FUZZ_CHECK(folded.insert(FoldDosName(dos[i])).second);
    PAGIMA_FUZZ_CHECK(MatchesDosMask("*.*", dos[i]));
    PAGIMA_FUZZ_CHECK(MatchesDosMask(dos[i], dos[i]));
    const std::string* host = names.HostOf(dos[i]);
    PAGIMA_FUZZ_CHECK(host != nullptr && *host == host_names[i]);
    if (dos[i].find('~') != std::string::npos && IsAscii(dos[i])) PAGIMA_FUZZ_CHECK(CheckFileName(0, dos[i]) > 0);
  }
}

}  // namespace

// The input: a typed path, a NUL, then host names separated by "/".
int PathNames(const std::uint8_t* data, std::size_t size) {
  const std::string input = Bytes(data, size);
  const std::size_t split = input.find('\0');
  testing::MemoryFiles files;
  FakeMemory memory;
  Platform platform;
  platform.files = &files;
  platform.memory = &memory;
  CheckSplit(platform, input.substr(0, split));
  if (split == std::string::npos) return 0;

  std::vector<std::string> host_names;
  std::set<std::string> seen;
  std::size_t start = split + 1;
  while (start <= input.size() && host_names.size() < kMostHostNames) {
    std::size_t end = input.find('/', start);
    if (end == std::string::npos) end = input.size();
    const std::string name = input.substr(start, end - start);
    // A directory holds each name once, never "." or "..", never a NUL.
    if (!name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos &&
        seen.insert(name).second) {
      host_names.push_back(name);
    }
    start = end + 1;
  }
  CheckDosNames(host_names);
  return 0;
}

}  // namespace pagima::fuzz

PAGIMA_FUZZ_ENTRY(pagima::fuzz::PathNames)
