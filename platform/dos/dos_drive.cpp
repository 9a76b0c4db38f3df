#include "platform/dos/dos_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "platform/cp866.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/temporary_names.h"
#include "platform/signals.h"

namespace pagima {

namespace {

constexpr std::uint64_t kLargestDosSize = UINT32_MAX;
constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 2107;
// Another process may create or remove the same name between a look and a
// creation; this many fresh looks settle it.
constexpr int kCreateAttempts = 8;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask

}  // namespace

DosError DosErrorOfErrno(int error, DosError io_error) {
  switch (error) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY:
      return dos_error::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case ENOMEM:
      return dos_error::kInsufficientMemory;
    case EXDEV:
      return dos_error::kNotSameDevice;
    case EROFS:
      return dos_error::kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos_error::kDiskFull;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return dos_error::kDriveNotReady;
    case EIO:
      return io_error;
    default:
      return dos_error::kGeneralFailure;
  }
}

// The errno whose words a DOS error has when the host's own are not known.
struct ErrnoOfDosError {
  DosError error;
  int host;
};
constexpr ErrnoOfDosError kErrnoOfDosError[] = {
    {dos_error::kFileNotFound, ENOENT},       {dos_error::kPathNotFound, ENOENT},
    {dos_error::kNoMoreFiles, ENOENT},        {dos_error::kTooManyOpenFiles, EMFILE},
    {dos_error::kAccessDenied, EACCES},       {dos_error::kInsufficientMemory, ENOMEM},
    {dos_error::kInvalidDrive, ENODEV},       {dos_error::kNotSameDevice, EXDEV},
    {dos_error::kWriteProtected, EROFS},      {dos_error::kDriveNotReady, ENXIO},
    {dos_error::kWriteFault, EIO},            {dos_error::kReadFault, EIO},
    {dos_error::kGeneralFailure, EIO},        {dos_error::kDiskFull, ENOSPC},
    {dos_error::kInvalidHandle, EBADF},       {dos_error::kInvalidFunction, ENOSYS},
};

std::string HostReasonOfDosError(DosError error) {
  for (const ErrnoOfDosError& row : kErrnoOfDosError) {
    if (row.error == error) return std::strerror(row.host);
  }
  return "DOS error " + std::to_string(error);
}

namespace {

bool OwnerWritable(unsigned mode) { return (mode & S_IWUSR) != 0; }
bool IsDirectoryMode(unsigned mode) { return S_ISDIR(mode); }

// Examines an entry of a directory (`name` relative to `directory_fd`, or
// a path with AT_FDCWD), following links; only files and directories count.
bool Examine(int directory_fd, const std::string& name, struct stat& info) {
  if (::fstatat(directory_fd, name.c_str(), &info, 0) != 0) return false;
  return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
}

// A directory stream of its own for a directory open as a descriptor.
DIR* OpenDirectoryAt(int directory_fd) {
  const int fd = ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (!dir) ::close(fd);
  return dir;
}

// The stamps of a directory reached by path or through a descriptor.
int StatDirectory(int directory_fd, const std::string& path, struct stat& info) {
  return directory_fd == AT_FDCWD ? ::stat(path.c_str(), &info) : ::fstat(directory_fd, &info);
}

VirtualDrive::Entry EntryOf(const std::string& host_name, const struct stat& info) {
  VirtualDrive::Entry entry;
  entry.host_name = host_name;
  entry.mode = static_cast<unsigned>(info.st_mode);
  if (IsDirectoryMode(entry.mode)) {
    entry.attribute = dos_attr::kDirectory;
  } else {
    entry.attribute = dos_attr::kArchive;
    entry.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size),
                                                                    kLargestDosSize));
  }
  if (!OwnerWritable(entry.mode)) entry.attribute |= dos_attr::kReadOnly;
  if (!host_name.empty() && host_name[0] == '.') entry.attribute |= dos_attr::kHidden;
  DosStampOfTime(info.st_mtim.tv_sec, entry.date, entry.time);
  return entry;
}

std::string Join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::vector<std::string> SplitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The drive letter a DOS name designates, upper-cased; C for none.
char DriveLetterOf(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':') return AsciiUpper(name[0]);
  return 'C';
}

// A component names a file as DOS reads it: a trailing dot only says that
// there is no extension ("readme." is README).
std::string NameOfComponent(const std::string& component) {
  if (component.size() > 1 && component.back() == '.' && component != "..") {
    return component.substr(0, component.size() - 1);
  }
  return component;
}

// The state of one search: the entries found at find-first, handed out in
// turn by find-next.
struct SearchState {
  std::vector<VirtualDrive::Entry> matches;
  std::size_t next = 0;
};

void FillArea(const VirtualDrive::Entry& entry, FindData& area) {
  area.attribute = entry.attribute;
  area.time = entry.time;
  area.date = entry.date;
  area.size = entry.size;
  area.name = entry.dos_name;
}

// Opens an existing regular file to be emptied without writing through it:
// a symbolic link, or a file with other hard links, loses only this name
// (and a new file takes it on the next look). -1 with errno EAGAIN asks for
// that next look.
int OpenForEmptying(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP && ::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    if (errno == ELOOP || errno == ENOENT) errno = EAGAIN;
    return -1;
  }
  struct stat info {};
  int failure = 0;
  if (::fstat(fd, &info) != 0) {
    failure = errno;
  } else if (!S_ISREG(info.st_mode)) {
    failure = EACCES;
  } else if (info.st_nlink > 1) {
    failure = ::unlink(path.c_str()) == 0 || errno == ENOENT ? EAGAIN : errno;
  } else if (::ftruncate(fd, 0) != 0) {
    failure = errno;
  }
  if (failure == 0) return fd;
  ::close(fd);
  errno = failure;
  return -1;
}

// Whether the process may put another file in place of an entry of a
// directory: in a sticky directory (/tmp) only the owner of the entry or of
// the directory may, and whoever holds the rights of the super-user.
bool MayReplaceInDirectory(int directory_fd, const std::string& name) {
  struct stat directory {};
  struct stat entry {};
  if (::fstat(directory_fd, &directory) != 0 || (directory.st_mode & S_ISVTX) == 0) return true;
  if (::fstatat(directory_fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return true;
  const uid_t me = ::geteuid();
  return me == 0 || me == directory.st_uid || me == entry.st_uid;
}

// A replacement takes the permission bits, the owner and the group of the
// file it replaces, so that a private picture stays private. Where the
// process may not give the group (or the owner and the group), the group's
// bits are dropped rather than handed to the process's own group. A file
// system without owners and modes (FAT) refuses both; the picture is
// written all the same.
void TakeAccessOf(int fd, const struct stat& replaced) {
  mode_t mode = replaced.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
  if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_IRWXG);
  }
  ::fchmod(fd, mode);
}

// The path through which an open unnamed file can be linked in.
std::string ProcessFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string out = resolved;
  std::free(resolved);
  return out;
}

}  // namespace

void DosStampOfTime(std::time_t when, std::uint16_t& date, std::uint16_t& time) {
  std::tm local{};
  if (!::localtime_r(&when, &local) || local.tm_year + 1900 < kFirstDosYear) {
    date = (1 << 5) | 1;  // 1980-01-01
    time = 0;
    return;
  }
  if (local.tm_year + 1900 > kLastDosYear) {
    date = static_cast<std::uint16_t>(((kLastDosYear - kFirstDosYear) << 9) | (12 << 5) | 31);
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  date = static_cast<std::uint16_t>(((local.tm_year + 1900 - kFirstDosYear) << 9) | ((local.tm_mon + 1) << 5) |
                                    local.tm_mday);
  time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

std::time_t TimeOfDosStamp(std::uint16_t date, std::uint16_t time) {
  std::tm local{};
  local.tm_year = kFirstDosYear + (date >> 9) - 1900;
  local.tm_mon = ((date >> 5) & 0x0F) - 1;
  local.tm_mday = date & 0x1F;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

VirtualDrive::VirtualDrive(const std::string& host_root, const std::string& host_current)
    : root_(RealPath(host_root)) {
  std::string current = host_current;
  if (current.empty()) {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd) {
      current = cwd;
      std::free(cwd);
    }
  }
  current_lost_ = true;
  if (current.empty()) return;
  current = RealPath(current);
  std::string below;
  if (root_ == "/") {
    below = current.size() > 1 ? current.substr(1) : std::string();
  } else if (current.size() > root_.size() && current.compare(0, root_.size(), root_) == 0 &&
             current[root_.size()] == '/') {
    below = current.substr(root_.size() + 1);
  }
  // Keep the current directory only if every directory on the way can be seen.
  if (!below.empty() && current != root_) {
    std::vector<std::string> components;
    for (const std::string& part : SplitOn(below, '/')) {
      if (part.empty()) continue;
      Entry entry;
      if (LookupHost(HostPath(components), part, entry) != dos_error::kNone || !IsDirectoryMode(entry.mode)) break;
      components.push_back(part);
    }
    if (HostPath(components) == current) {
      current_ = components;
      current_lost_ = false;
    }
  } else if (current == root_) {
    current_lost_ = false;
  }
  std::string ignored;
  CurrentDirectory(0, ignored);
}

VirtualDrive::~VirtualDrive() {
  for (auto& [handle, file] : open_) Discard(file);
}

// Closes a file; a replacement that was not committed goes with it (an
// unnamed one by the close alone). The result of the close.
int VirtualDrive::Discard(OpenFile& file) {
  const int result = file.fd >= 0 ? ::close(file.fd) : 0;
  const int error = errno;
  file.fd = -1;
  if (!file.temporary_name.empty()) ::unlinkat(file.directory_fd, file.temporary_name.c_str(), 0);
  // Forgotten before its directory closes: the signal handler removes
  // through that descriptor.
  ForgetTemporary(file.temporary_slot);
  file.temporary_name.clear();
  file.temporary_slot = -1;
  if (file.directory_fd >= 0) ::close(file.directory_fd);
  file.directory_fd = -1;
  errno = error;
  return result;
}

std::string VirtualDrive::HostDirectory::Of(const std::string& name) const {
  return fd == AT_FDCWD ? Join(path, name) : name;
}

VirtualDrive::HostDirectory VirtualDrive::At(const std::string& directory) const {
  for (const auto& [handle, file] : open_) {
    if (file.replacement && file.directory_fd >= 0 && file.target_directory == directory) {
      return HostDirectory{file.directory_fd, directory};
    }
  }
  return HostDirectory{AT_FDCWD, directory};
}

namespace {

bool SameStamp(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Host file systems stamp changes with a clock that moves in ticks of a few
// milliseconds, so a directory read within a tick of its last change may
// change again without a new stamp. Such a reading is not trusted for
// longer than the next call.
constexpr std::int64_t kStampTickNanoseconds = 50'000'000;

bool WithinATickOf(const timespec& stamp, const timespec& now) {
  const std::int64_t age = (static_cast<std::int64_t>(now.tv_sec) - stamp.tv_sec) * 1'000'000'000 +
                           (now.tv_nsec - stamp.tv_nsec);
  return age < kStampTickNanoseconds;
}

}  // namespace

// The names of a directory's entries, with the DOS names given to them.
// Every entry takes part in the naming, examinable or not, so a link that
// dangles for a while does not shift the names of the others. The
// directory is read again only when its stamps have moved; it is stat'ed
// before it is read, so a change made while it is read is seen next time.
// The drive's own changes are entered without reading it again; a change
// someone else makes within the same tick of the stamp clock may then be
// seen late, which can hide a new entry for a moment but never leads an
// operation to another entry (new files are made exclusively).
DosError VirtualDrive::NamesOf(const std::string& directory, DirectoryNames*& names) const {
  const HostDirectory at = At(directory);
  struct stat info {};
  if (StatDirectory(at.fd, directory, info) != 0) {
    const int error = errno;
    return error == ENOENT ? dos_error::kPathNotFound : Failed(error);
  }
  if (!S_ISDIR(info.st_mode)) return dos_error::kPathNotFound;
  std::unique_ptr<DirectoryState>& state = directories_[directory];
  if (!state) state = std::make_unique<DirectoryState>();
  names = &state->names;
  if (state->known && state->device == info.st_dev && state->inode == info.st_ino &&
      SameStamp(state->modified, info.st_mtim) && SameStamp(state->changed, info.st_ctim)) {
    return dos_error::kNone;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(at.fd == AT_FDCWD ? ::opendir(directory.c_str()) : OpenDirectoryAt(at.fd),
                                          ::closedir);
  if (!dir) {
    const int error = errno;
    // A directory that may be searched but not read (mode 733): its
    // entries join its names one by one as they are named exactly
    // (LearnNamed), and a mask finds nothing in it.
    if (error == EACCES) {
      state->unlisted = true;
      state->known = false;
      return dos_error::kNone;
    }
    return error == ENOENT ? dos_error::kPathNotFound : Failed(error);
  }
  state->unlisted = false;
  // One buffer for all the names: a large directory costs no allocation
  // per entry.
  std::string host;
  state->temporaries.clear();
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    if (name.starts_with(kTemporaryPrefix)) state->temporaries.emplace_back(name);
    host += name;
    host += '\0';
  }
  state->names.UpdatePacked(host, DirectoryNames::Order::kHostName);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  state->known = !WithinATickOf(info.st_mtim, now) && !WithinATickOf(info.st_ctim, now);
  state->device = info.st_dev;
  state->inode = info.st_ino;
  state->modified = info.st_mtim;
  state->changed = info.st_ctim;
  return dos_error::kNone;
}

void VirtualDrive::NoteStamps(const std::string& directory) const {
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return;
  DirectoryState& state = *found->second;
  struct stat info {};
  if (!state.known || StatDirectory(At(directory).fd, directory, info) != 0) {
    state.known = false;
    return;
  }
  state.modified = info.st_mtim;
  state.changed = info.st_ctim;
}

void VirtualDrive::NoteAdded(const std::string& directory, const std::string& host_name) {
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return;
  found->second->names.Add(host_name);
  NoteStamps(directory);
}

void VirtualDrive::NoteRemoved(const std::string& directory, const std::string& host_name) {
  const auto found = directories_.find(directory);
  if (found == directories_.end()) return;
  found->second->names.Remove(host_name);
  NoteStamps(directory);
}

void VirtualDrive::Forget(const std::string& directory) const {
  const auto found = directories_.find(directory);
  if (found != directories_.end()) found->second->known = false;
}

bool VirtualDrive::EntryAt(const std::string& directory, const std::string& host_name, const std::string& dos_name,
                           Entry& entry) const {
  const HostDirectory at = At(directory);
  struct stat info {};
  if (!Examine(at.fd, at.Of(host_name), info)) return false;
  entry = EntryOf(host_name, info);
  entry.dos_name = dos_name;
  return true;
}

bool VirtualDrive::Unlisted(const std::string& directory) const {
  const auto found = directories_.find(directory);
  return found != directories_.end() && found->second->unlisted;
}

// The host name itself, and the DOS name as a host name in its letters and
// in lower case ("A.TXT" may be "a.txt"): the names an exact name can mean.
void VirtualDrive::LearnNamed(const std::string& directory, DirectoryNames& names, const std::string& name,
                              bool dos_name) const {
  if (!Unlisted(directory)) return;
  std::vector<std::string> host_names = {name};
  if (dos_name) host_names = {Cp866ToUtf8(name), AsciiLower(Cp866ToUtf8(name))};
  const HostDirectory at = At(directory);
  for (const std::string& host_name : host_names) {
    struct stat info {};
    if (names.DosOf(host_name) == nullptr && !host_name.empty() &&
        ::fstatat(at.fd, at.Of(host_name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      names.Add(host_name);
    }
  }
}

DosError VirtualDrive::ListEntries(const std::string& directory, const std::string& mask,
                                   std::vector<Entry>& entries) const {
  entries.clear();
  DirectoryNames* names = nullptr;
  const DosError error = NamesOf(directory, names);
  if (error != dos_error::kNone) return error;
  if (Unlisted(directory)) {
    if (HasWildcards(mask)) return dos_error::kAccessDenied;
    LearnNamed(directory, *names, NameOfComponent(mask), true);
  }
  for (const DirectoryNames::Named* named : names->Matching(mask)) {
    Entry entry;
    if (EntryAt(directory, named->first, named->second, entry)) entries.push_back(std::move(entry));
  }
  return dos_error::kNone;
}

// Only the entry that holds the DOS name: a name no entry holds is no file.
DosError VirtualDrive::Lookup(const std::string& directory, const std::string& dos_name, Entry& entry) const {
  DirectoryNames* names = nullptr;
  const DosError error = NamesOf(directory, names);
  if (error != dos_error::kNone) return error;
  if (names->HostOf(dos_name) == nullptr) LearnNamed(directory, *names, dos_name, true);
  const std::string* host = names->HostOf(dos_name);
  return host && EntryAt(directory, *host, *names->DosOf(*host), entry) ? dos_error::kNone : dos_error::kFileNotFound;
}

DosError VirtualDrive::LookupHost(const std::string& directory, const std::string& host_name, Entry& entry) const {
  DirectoryNames* names = nullptr;
  const DosError error = NamesOf(directory, names);
  if (error != dos_error::kNone) return error;
  LearnNamed(directory, *names, host_name, false);
  const std::string* dos = names->DosOf(host_name);
  return dos && EntryAt(directory, host_name, *dos, entry) ? dos_error::kNone : dos_error::kFileNotFound;
}

std::string VirtualDrive::HostPath(const std::vector<std::string>& components) const {
  std::string path = root_;
  for (const std::string& component : components) path = Join(path, component);
  return path;
}

// A name is taken apart as DOS does: an optional drive letter, "\" for the
// root (else the current directory), then components, of which "." stays
// and ".." goes up (never above the root). Every directory component must
// name an existing directory; the last component is kept as typed.
DosError VirtualDrive::Parse(const std::string& name, ParsedName& parsed) const {
  std::string rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (DriveLetterOf(rest) != 'C') return dos_error::kInvalidDrive;
    rest.erase(0, 2);
  }
  if (rest.find('\0') != std::string::npos) return dos_error::kPathNotFound;
  parsed.directory = current_;
  if (!rest.empty() && rest[0] == '\\') {
    parsed.directory.clear();
    rest.erase(0, 1);
  } else if (current_lost_) {
    // Relative to a directory that cannot be reached: never to the root.
    return dos_error::kPathNotFound;
  }
  std::vector<std::string> parts = SplitOn(rest, '\\');
  parsed.last = parts.back();
  parsed.name = NameOfComponent(parsed.last);
  parts.pop_back();
  for (const std::string& part : parts) {
    if (part.empty()) return dos_error::kPathNotFound;
    if (part == ".") continue;
    if (part == "..") {
      if (parsed.directory.empty()) return dos_error::kPathNotFound;
      parsed.directory.pop_back();
      continue;
    }
    Entry entry;
    const DosError error = Lookup(HostPath(parsed.directory), NameOfComponent(part), entry);
    if (error == dos_error::kFileNotFound || (error == dos_error::kNone && !IsDirectoryMode(entry.mode))) {
      return dos_error::kPathNotFound;
    }
    if (error != dos_error::kNone) return error;
    parsed.directory.push_back(entry.host_name);
  }
  return dos_error::kNone;
}

DosError VirtualDrive::Resolve(const ParsedName& parsed, Entry& entry, std::vector<std::string>& components) const {
  components = parsed.directory;
  std::string wanted = parsed.name;
  if (wanted == "." || wanted == "..") {
    // The directory itself (or its parent), seen from its own parent.
    if (wanted == ".." && !components.empty()) components.pop_back();
    if (components.empty()) return dos_error::kPathNotFound;
    wanted.clear();
    const std::string host_name = components.back();
    components.pop_back();
    const DosError error = LookupHost(HostPath(components), host_name, entry);
    if (error != dos_error::kNone) return error == dos_error::kFileNotFound ? dos_error::kPathNotFound : error;
    components.push_back(host_name);
    return dos_error::kNone;
  }
  if (wanted.empty()) return dos_error::kFileNotFound;
  const DosError error = Lookup(HostPath(components), wanted, entry);
  if (error != dos_error::kNone) return error;
  components.push_back(entry.host_name);
  return dos_error::kNone;
}

DosError VirtualDrive::Locate(const std::string& name, Entry& entry, std::vector<std::string>& components) const {
  ParsedName parsed;
  const DosError error = Parse(name, parsed);
  if (error != dos_error::kNone) return error;
  return Resolve(parsed, entry, components);
}

DosError VirtualDrive::NewHandle(int fd, bool writable, FileHandle& handle) {
  OpenFile file;
  file.fd = fd;
  file.writable = writable;
  return NewHandle(std::move(file), handle);
}

DosError VirtualDrive::NewHandle(OpenFile file, FileHandle& handle) {
  for (FileHandle candidate = kFirstHandle; candidate < kFirstHandle + kMaxOpenFiles; ++candidate) {
    if (open_.count(candidate) == 0) {
      open_[candidate] = std::move(file);
      handle = candidate;
      return dos_error::kNone;
    }
  }
  Discard(file);
  return dos_error::kTooManyOpenFiles;
}

// The entry that holds the name (by name or alias, in any case) keeps its
// host name. A new file must have a plain 8.3 name (3 otherwise); when its
// name part is that of a known stem it goes to "<stem>.<extension>", so a
// picture made for "Letter to mom.txt" as LETTER~1.pcx is "Letter to
// mom.pcx"; else it gets the name exactly as given (5 when no host name
// would carry the DOS name). A symbolic link to nothing is marked as such;
// any other entry that cannot be examined is refused (5); one that has
// just vanished counts as new.
DosError VirtualDrive::TargetOf(const std::string& name, Target& target) const {
  ParsedName parsed;
  DosError error = Parse(name, parsed);
  if (error != dos_error::kNone) return error;
  target = Target{};
  target.directory = HostPath(parsed.directory);
  DirectoryNames* names = nullptr;
  error = NamesOf(target.directory, names);
  if (error != dos_error::kNone) return error;
  if (Unlisted(target.directory)) {
    // The picture's name, and the host name a new one would take, may be
    // there already.
    LearnNamed(target.directory, *names, parsed.name, true);
    if (IsValidShortName(parsed.name) && names->HostOf(parsed.name) == nullptr) {
      if (const std::optional<std::string> host_name = names->HostNameForNew(parsed.name)) {
        LearnNamed(target.directory, *names, *host_name, false);
      }
    }
  }
  if (const std::string* host = names->HostOf(parsed.name)) return HostTargetOf(target.directory, *host, target);
  if (!IsValidShortName(parsed.name)) return dos_error::kPathNotFound;
  const std::optional<std::string> host_name = names->HostNameForNew(parsed.name);
  if (!host_name) return dos_error::kAccessDenied;
  target.host_name = *host_name;
  return dos_error::kNone;
}

DosError VirtualDrive::HostTargetOf(std::string directory, const std::string& host_name, Target& target) const {
  // Taken by value: `directory` may be the target's own.
  target = Target{};
  target.directory = directory;
  target.host_name = host_name;
  if (EntryAt(directory, host_name, {}, target.entry)) {
    target.exists = true;
    return dos_error::kNone;
  }
  const HostDirectory at = At(directory);
  struct stat info {};
  if (::fstatat(at.fd, at.Of(host_name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISLNK(info.st_mode)) return dos_error::kAccessDenied;
    target.dangling_link = true;
  } else if (errno != ENOENT) {
    return dos_error::kAccessDenied;
  }
  return dos_error::kNone;
}

std::string VirtualDrive::TemporaryName() { return pagima::TemporaryName(::getpid(), ++temporaries_made_); }

// Only a plain file of this user's goes: a name of that form that someone
// else made, or made into a link or a directory, is not ours to remove.
void VirtualDrive::RemoveStaleTemporaries(const OpenFile& file) {
  const auto found = directories_.find(file.target_directory);
  if (found == directories_.end()) return;
  std::vector<std::string> temporaries = std::move(found->second->temporaries);
  found->second->temporaries.clear();
  for (const std::string& name : temporaries) {
    const std::optional<pid_t> pid = PidOfTemporaryName(name);
    struct stat info {};
    if (!pid || ::fstatat(file.directory_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || !IsProcessGone(*pid)) {
      continue;
    }
    if (::unlinkat(file.directory_fd, name.c_str(), 0) == 0) NoteRemoved(file.target_directory, name);
  }
}

// Created and registered for removal with the signals held back, so that
// no signal finds it on the disk and not in the table.
DosError VirtualDrive::CreateNamedTemporary(OpenFile& file) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string name = TemporaryName();
    SignalHold hold;
    const int fd = ::openat(file.directory_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Failed(errno);
    }
    const int slot = RegisterTemporary(file.directory_fd, name);
    if (slot < 0) {
      ::unlinkat(file.directory_fd, name.c_str(), 0);
      ::close(fd);
      return dos_error::kTooManyOpenFiles;
    }
    file.fd = fd;
    file.temporary_name = name;
    file.temporary_slot = slot;
    // The hidden name is no entry of the directory; only its stamps move.
    NoteStamps(file.target_directory);
    return dos_error::kNone;
  }
  return dos_error::kAccessDenied;
}

// Linking in cannot replace an entry, and a file is closed before it takes
// its place; so an unnamed file first gets a hidden name of its own.
DosError VirtualDrive::NameUnnamed(OpenFile& file) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string name = TemporaryName();
    if (::linkat(AT_FDCWD, ProcessFdPath(file.fd).c_str(), file.directory_fd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return Failed(errno, dos_error::kWriteFault);
    }
    file.temporary_name = name;
    file.temporary_slot = RegisterTemporary(file.directory_fd, name);
    return dos_error::kNone;
  }
  return dos_error::kAccessDenied;
}

VirtualDrive::OpenFile* VirtualDrive::Find(FileHandle handle) {
  const auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

// Function 19h: there is one drive, C:.
std::uint8_t VirtualDrive::CurrentDrive() { return 2; }

// Function 47h: drive 0 (current) or 3 (C); any other is invalid (15). The
// path is recomputed in DOS names, since aliases follow the directories'
// contents; when a directory on the way can no longer be seen the last
// known form stays.
DosError VirtualDrive::CurrentDirectory(std::uint8_t drive, std::string& path) {
  if (drive != 0 && drive != 3) return dos_error::kInvalidDrive;
  if (current_lost_) return dos_error::kPathNotFound;
  std::string dos;
  std::vector<std::string> walked;
  bool complete = true;
  for (const std::string& component : current_) {
    Entry entry;
    if (LookupHost(HostPath(walked), component, entry) != dos_error::kNone) {
      complete = false;
      break;
    }
    if (!dos.empty()) dos += '\\';
    dos += entry.dos_name;
    walked.push_back(component);
  }
  if (complete) current_dos_ = dos;
  path = current_dos_;
  return dos_error::kNone;
}

// Functions 4Eh/4Fh. The mask's directory must exist (3); nothing matching
// gives 18. Subdirectories list "." and ".." first, the root neither.
// Ordinary files always match; directories and hidden entries only when
// their bit is in the search attribute. The matches are taken when the
// search begins, so changes made while it runs do not disturb it.
DosError VirtualDrive::FindFirst(const std::string& mask, std::uint8_t attributes, FindData& area) {
  ParsedName parsed;
  DosError error = Parse(mask, parsed);
  if (error != dos_error::kNone) return error;
  if (parsed.last.empty()) return dos_error::kPathNotFound;
  // Only the entries whose names match are examined: in a large directory
  // a search for a few files costs as much as those files.
  std::vector<Entry> entries;
  error = ListEntries(HostPath(parsed.directory), parsed.last, entries);
  if (error != dos_error::kNone) return error;

  std::vector<Entry> candidates;
  if (!parsed.directory.empty()) {
    struct stat info {};
    std::vector<std::string> parent = parsed.directory;
    parent.pop_back();
    for (const auto& [name, components] : {std::pair{".", parsed.directory}, std::pair{"..", parent}}) {
      Entry entry;
      entry.host_name = entry.dos_name = name;
      entry.attribute = dos_attr::kDirectory;
      entry.mode = S_IFDIR;
      if (::stat(HostPath(components).c_str(), &info) == 0) {
        DosStampOfTime(info.st_mtim.tv_sec, entry.date, entry.time);
      } else {
        DosStampOfTime(0, entry.date, entry.time);
      }
      candidates.push_back(entry);
    }
  }
  candidates.insert(candidates.end(), entries.begin(), entries.end());

  constexpr std::uint8_t kSelective = dos_attr::kHidden | dos_attr::kSystem | dos_attr::kDirectory;
  auto state = std::make_shared<SearchState>();
  for (const Entry& entry : candidates) {
    if ((entry.attribute & kSelective & ~attributes) != 0) continue;
    if (!MatchesMask(parsed.last, entry.host_name, entry.dos_name)) continue;
    state->matches.push_back(entry);
  }
  if (state->matches.empty()) return dos_error::kNoMoreFiles;
  FillArea(state->matches[0], area);
  state->next = 1;
  area.search = state;
  return dos_error::kNone;
}

DosError VirtualDrive::FindNext(FindData& area) {
  auto state = std::static_pointer_cast<SearchState>(area.search);
  if (!state || state->next >= state->matches.size()) return dos_error::kNoMoreFiles;
  FillArea(state->matches[state->next++], area);
  return dos_error::kNone;
}

// Function 4300h: the attributes of a file or directory (not the root).
DosError VirtualDrive::GetAttributes(const std::string& name, std::uint8_t& attributes) {
  Entry entry;
  std::vector<std::string> components;
  const DosError error = Locate(name, entry, components);
  if (error != dos_error::kNone) return error;
  attributes = entry.attribute;
  return dos_error::kNone;
}

// Function 4301h: the volume-label bit, and the directory bit on a file,
// are refused (5). Read-only set removes every write bit of the host entry;
// cleared, it gives the owner the write bit back. Hidden, system and
// archive follow from the host entry and are not stored.
DosError VirtualDrive::SetAttributes(const std::string& name, std::uint8_t attributes) {
  Entry entry;
  std::vector<std::string> components;
  const DosError error = Locate(name, entry, components);
  if (error != dos_error::kNone) return error;
  if ((attributes & dos_attr::kVolumeLabel) != 0) return dos_error::kAccessDenied;
  if ((attributes & dos_attr::kDirectory) != 0 && !IsDirectoryMode(entry.mode)) return dos_error::kAccessDenied;
  unsigned mode = entry.mode & 07777;
  if ((attributes & dos_attr::kReadOnly) != 0) {
    mode &= ~static_cast<unsigned>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (mode != (entry.mode & 07777) && ::chmod(HostPath(components).c_str(), static_cast<mode_t>(mode)) != 0) {
    return Failed(errno);
  }
  return dos_error::kNone;
}

// Function 3D00h: a file (not a directory, 5) opened for reading.
DosError VirtualDrive::OpenForReading(const std::string& name, FileHandle& handle) {
  if (open_.size() >= kMaxOpenFiles) return dos_error::kTooManyOpenFiles;
  if (standard_input_ >= 0 && name == kStandardInputDevice) return OpenStandardInput(handle);
  Entry entry;
  std::vector<std::string> components;
  const DosError error = Locate(name, entry, components);
  if (error != dos_error::kNone) return error;
  if (IsDirectoryMode(entry.mode)) return dos_error::kAccessDenied;
  const std::string host_name = components.back();
  components.pop_back();
  const HostDirectory at = At(HostPath(components));
  const std::string name_at = at.Of(host_name);
  // Never blocked by what stands there now: a FIFO put in the file's place
  // since it was examined would wait for a writer that never comes.
  const int fd = ::openat(at.fd, name_at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Failed(errno);
  struct stat info {};
  int failure = 0;
  if (::fstat(fd, &info) != 0) {
    failure = errno;
  } else if (!S_ISREG(info.st_mode)) {
    failure = S_ISDIR(info.st_mode) ? EISDIR : ENOENT;
  } else {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) failure = errno;
  }
  if (failure != 0) {
    ::close(fd);
    return Failed(failure);
  }
  OpenFile file;
  file.fd = fd;
  struct stat entry_info {};
  const bool seen = ::fstatat(at.fd, name_at.c_str(), &entry_info, AT_SYMLINK_NOFOLLOW) == 0;
  file.entry_device = seen ? entry_info.st_dev : info.st_dev;
  file.entry_inode = seen ? entry_info.st_ino : info.st_ino;
  return NewHandle(std::move(file), handle);
}

// Function 3Ch: an existing file matched case-insensitively (by name or
// alias) is emptied and reused, unless it is read-only or a directory (5);
// a symbolic link (dangling or not) or a file with other hard links is not
// written through: the name alone is removed and a new file takes it. A new file is named
// as TargetOf says. The handle reads and writes. A full
// handle table (4) is reported before anything is touched.
DosError VirtualDrive::Create(const std::string& name, FileHandle& handle) {
  if (open_.size() >= kMaxOpenFiles) return dos_error::kTooManyOpenFiles;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    Target target;
    const DosError error = TargetOf(name, target);
    if (error != dos_error::kNone) return error;
    const std::string path = Join(target.directory, target.host_name);
    int fd = -1;
    if (target.exists) {
      if (IsDirectoryMode(target.entry.mode) || !OwnerWritable(target.entry.mode)) return dos_error::kAccessDenied;
      fd = OpenForEmptying(path);
    } else if (target.dangling_link) {
      // Nothing is created where it points: the link loses its name.
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Failed(errno);
      NoteRemoved(target.directory, target.host_name);
      errno = EAGAIN;
    } else {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
      if (fd >= 0) NoteAdded(target.directory, target.host_name);
      if (fd < 0 && errno == EEXIST) errno = EAGAIN;
    }
    if (fd >= 0) return NewHandle(fd, true, handle);
    if (errno != EAGAIN) return Failed(errno);
    Forget(target.directory);
  }
  return dos_error::kAccessDenied;
}

namespace {

// Reads until `count` bytes are in or the file ends. `read_once(into,
// wanted, done)` is one read of the host, `done` bytes into the request.
// 0, or the errno of the read that failed.
template <typename ReadOnce>
int ReadFully(ReadOnce read_once, void* buffer, std::size_t count, std::size_t& done) {
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t got = read_once(bytes + done, count - done, done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

}  // namespace

// Function 3Fh: reads up to `count` bytes; fewer only at the end of file.
DosError VirtualDrive::Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  OpenFile* file = Find(handle);
  if (!file) return dos_error::kInvalidHandle;
  const int fd = file->fd;
  const int error = ReadFully([fd](char* into, std::size_t wanted, std::size_t) { return ::read(fd, into, wanted); },
                              buffer, count, done);
  return error == 0 ? dos_error::kNone : Failed(error, dos_error::kReadFault);
}

// The host's positioned reads, which share no state between threads.
DosError VirtualDrive::ReadAt(FileHandle handle, std::uint64_t offset, void* buffer, std::size_t count,
                              std::size_t& done) {
  done = 0;
  OpenFile* file = Find(handle);
  if (!file) return dos_error::kInvalidHandle;
  const int fd = file->fd;
  const int error = ReadFully(
      [fd, offset](char* into, std::size_t wanted, std::size_t so_far) {
        return ::pread(fd, into, wanted, static_cast<off_t>(offset + so_far));
      },
      buffer, count, done);
  return error == 0 ? dos_error::kNone : Failed(error, dos_error::kReadFault);
}

// Function 40h: writes all `count` bytes or reports why not (39 when the
// disk is full, 29 for a device error), with `done` the bytes written. A
// handle opened for reading refuses (5). A file cannot grow past 4 GiB - 1.
// Writing 0 bytes cuts the file at the current position, as in DOS.
DosError VirtualDrive::Write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  OpenFile* file = Find(handle);
  if (!file) return dos_error::kInvalidHandle;
  if (!file->writable) return dos_error::kAccessDenied;
  const off_t position = ::lseek(file->fd, 0, SEEK_CUR);
  if (position < 0) return Failed(errno, dos_error::kWriteFault);
  if (count == 0) {
    if (::ftruncate(file->fd, position) != 0) return Failed(errno, dos_error::kWriteFault);
    return dos_error::kNone;
  }
  const std::uint64_t room = kLargestDosSize - std::min<std::uint64_t>(static_cast<std::uint64_t>(position),
                                                                       kLargestDosSize);
  const std::size_t allowed = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < allowed) {
    const ssize_t put = ::write(file->fd, bytes + done, allowed - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return Failed(errno, dos_error::kWriteFault);
    }
    if (put == 0) return dos_error::kDiskFull;
    done += static_cast<std::size_t>(put);
  }
  return done < count ? dos_error::kDiskFull : dos_error::kNone;
}

// Room for the file to grow into, allocated at once. Where the file system
// cannot, or the disk has not the room, the file keeps its old length and
// nothing is reserved.
DosError VirtualDrive::Reserve(FileHandle handle, std::uint64_t length) {
  OpenFile* file = Find(handle);
  if (!file) return dos_error::kInvalidHandle;
  if (!file->writable) return dos_error::kAccessDenied;
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) return Failed(errno);
  if (length <= static_cast<std::uint64_t>(info.st_size)) return dos_error::kNone;
  int result = 0;
  do {
    result = ::fallocate(file->fd, 0, 0, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    file->blocks_placed = true;
    return dos_error::kNone;
  }
  const int failure = errno;
  // A failed allocation may have grown the file part of the way.
  if (::ftruncate(file->fd, info.st_size) != 0) return Failed(errno, dos_error::kWriteFault);
  if (failure == EOPNOTSUPP || failure == ENOSYS) return dos_error::kInvalidFunction;
  return Failed(failure, dos_error::kWriteFault);
}

// Function 42h: a position before the start or past 4 GiB - 1 is refused.
DosError VirtualDrive::Seek(FileHandle handle, std::int64_t offset, SeekOrigin origin, std::uint32_t& position) {
  OpenFile* file = Find(handle);
  if (!file) return dos_error::kInvalidHandle;
  std::int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) {
    base = ::lseek(file->fd, 0, SEEK_CUR);
  } else if (origin == SeekOrigin::kEnd) {
    struct stat info {};
    base = ::fstat(file->fd, &info) == 0 ? info.st_size : -1;
  }
  if (base < 0) return Failed(errno);
  if ((offset < 0 && base < -offset) || (offset > 0 && offset > static_cast<std::int64_t>(kLargestDosSize) - base)) {
    return dos_error::kSeekError;
  }
  const std::int64_t target = base + offset;
  if (target > static_cast<std::int64_t>(kLargestDosSize)) return dos_error::kSeekError;
  if (::lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) return Failed(errno);
  position = static_cast<std::uint32_t>(target);
  return dos_error::kNone;
}

DosError VirtualDrive::Length(FileHandle handle, std::uint32_t& length) {
  OpenFile* file = Find(handle);
  if (!file) return dos_error::kInvalidHandle;
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) return Failed(errno);
  length = static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size),
                                                              kLargestDosSize));
  return dos_error::kNone;
}

// Function 3Eh: the handle is released even when the host reports a late
// write error, which comes back as the DOS error. A replacement closed
// here is discarded.
DosError VirtualDrive::Close(FileHandle handle) {
  OpenFile* file = Find(handle);
  if (!file) return dos_error::kInvalidHandle;
  const int result = Discard(*file);
  const int error = errno;
  open_.erase(handle);
  if (result != 0 && error != EINTR) return Failed(error, dos_error::kWriteFault);
  return dos_error::kNone;
}

// Function 5700h: the modification time as DOS words.
DosError VirtualDrive::GetFileTime(FileHandle handle, std::uint16_t& date, std::uint16_t& time) {
  OpenFile* file = Find(handle);
  if (!file) return dos_error::kInvalidHandle;
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) return Failed(errno);
  DosStampOfTime(info.st_mtim.tv_sec, date, time);
  return dos_error::kNone;
}

// The device and inode, and the modification and change times in
// nanoseconds. The change time moves with every write and every setting of
// the modification time, and cannot be set back.
DosError VirtualDrive::GetHostStamp(FileHandle handle, HostFileStamp& stamp) {
  OpenFile* file = Find(handle);
  if (!file) return dos_error::kInvalidHandle;
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) return Failed(errno);
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.file = static_cast<std::uint64_t>(info.st_ino);
  stamp.modified_seconds = info.st_mtim.tv_sec;
  stamp.modified_nanoseconds = info.st_mtim.tv_nsec;
  stamp.changed_seconds = info.st_ctim.tv_sec;
  stamp.changed_nanoseconds = info.st_ctim.tv_nsec;
  return dos_error::kNone;
}

// Function 5701h: sets the modification time (any handle, as in DOS); the
// access time is left alone.
DosError VirtualDrive::SetFileTime(FileHandle handle, std::uint16_t date, std::uint16_t time) {
  OpenFile* file = Find(handle);
  if (!file) return dos_error::kInvalidHandle;
  const std::time_t when = TimeOfDosStamp(date, time);
  if (when == static_cast<std::time_t>(-1)) return dos_error::kGeneralFailure;
  const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  if (::futimens(file->fd, times) != 0) return Failed(errno);
  return dos_error::kNone;
}

// Function 41h: one file, no wildcards; read-only files and directories are
// refused (5). A link is removed, not what it points to.
DosError VirtualDrive::Delete(const std::string& name) {
  Entry entry;
  std::vector<std::string> components;
  const DosError error = Locate(name, entry, components);
  if (error != dos_error::kNone) return error;
  if (IsDirectoryMode(entry.mode) || !OwnerWritable(entry.mode)) return dos_error::kAccessDenied;
  if (::unlink(HostPath(components).c_str()) != 0) return Failed(errno);
  components.pop_back();
  NoteRemoved(HostPath(components), entry.host_name);
  return dos_error::kNone;
}

// Function 56h: both names on the same drive (17 otherwise). A file may move
// to another directory, a directory only be renamed in place. A read-only
// source or an existing target is refused (5); the new name must be a plain
// 8.3 name (3 otherwise) and gets its host name as a created file does.
// Changing only the case of a name renames the host entry to exactly that
// name, and the entry keeps its DOS name.
DosError VirtualDrive::Rename(const std::string& from, const std::string& to) {
  if (DriveLetterOf(from) != 'C') return dos_error::kInvalidDrive;
  if (DriveLetterOf(to) != 'C') return dos_error::kNotSameDevice;
  ParsedName source;
  DosError error = Parse(from, source);
  if (error != dos_error::kNone) return error;
  if (source.name == "." || source.name == "..") return dos_error::kAccessDenied;
  Entry entry;
  std::vector<std::string> source_components;
  error = Resolve(source, entry, source_components);
  if (error != dos_error::kNone) return error;
  if (!OwnerWritable(entry.mode)) return dos_error::kAccessDenied;

  ParsedName target;
  error = Parse(to, target);
  if (error != dos_error::kNone) return error;
  if (!IsValidShortName(target.name)) return dos_error::kPathNotFound;
  const bool same_directory = target.directory == source.directory;
  if (IsDirectoryMode(entry.mode) && !same_directory) return dos_error::kAccessDenied;
  const std::string target_directory = HostPath(target.directory);
  DirectoryNames* names = nullptr;
  error = NamesOf(target_directory, names);
  if (error != dos_error::kNone) return error;
  const std::string* holder = names->HostOf(target.name);
  if (holder && (!same_directory || *holder != entry.host_name)) return dos_error::kAccessDenied;
  // A new name in another letter case only is taken exactly as given; any
  // other follows the naming of new files.
  const bool case_only = holder != nullptr;
  const std::optional<std::string> new_name =
      case_only ? Cp866ToUtf8(target.name) : names->HostNameForNew(target.name);
  if (!new_name) return dos_error::kAccessDenied;
  const std::string& host_name = *new_name;
  const std::string old_path = HostPath(source_components);
  const std::string new_path = Join(target_directory, host_name);
  if (old_path == new_path) return dos_error::kNone;
  if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) != 0) {
    const int failure = errno;
    if (failure != EINVAL && failure != ENOSYS) return Failed(failure);
    // A file system without the no-replace flag: look first.
    struct stat info {};
    if (::lstat(new_path.c_str(), &info) == 0) return dos_error::kAccessDenied;
    if (::rename(old_path.c_str(), new_path.c_str()) != 0) return Failed(errno);
  }
  const std::string source_directory = HostPath(source.directory);
  if (case_only) {
    names->RenameKeepingDosName(entry.host_name, host_name);
    NoteStamps(target_directory);
  } else {
    NoteRemoved(source_directory, entry.host_name);
    NoteAdded(target_directory, host_name);
  }
  return dos_error::kNone;
}

// The replacement lives in the target's directory, so the commit is a
// rename within one file system. Unnamed (O_TMPFILE) where the file system
// can, and where the process can link it in later through /proc. The
// directory is opened first and held until the commit: the target is
// looked up in it, and the picture goes into it or nowhere, even when its
// path is made to name another directory meanwhile.
DosError VirtualDrive::CreateReplacement(const std::string& name, FileHandle& handle) {
  if (open_.size() >= kMaxOpenFiles) return dos_error::kTooManyOpenFiles;
  ParsedName parsed;
  const DosError error = Parse(name, parsed);
  if (error != dos_error::kNone) return error;
  return CreateReplacementIn(parsed.directory, [&](Target& target) { return TargetOf(name, target); }, handle);
}

// The directory is reached through the DOS path of its host path; the
// name is the host's own.
DosError VirtualDrive::CreateReplacementAtHostPath(const std::string& host_path, FileHandle& handle) {
  if (open_.size() >= kMaxOpenFiles) return dos_error::kTooManyOpenFiles;
  const std::size_t slash = host_path.rfind('/');
  const std::string host_name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  if (host_name.empty() || host_name == "." || host_name == ".." || host_name.find('\0') != std::string::npos) {
    return dos_error::kPathNotFound;
  }
  // A mask in the directory names the directory itself, whatever "." or
  // ".." the path takes on the way.
  const std::string directory_part = slash == std::string::npos ? "" : host_path.substr(0, slash + 1);
  std::string dos_directory;
  if (DosPathOfHostPath(directory_part + "*", dos_directory) != dos_error::kNone) return dos_error::kPathNotFound;
  dos_directory.erase(dos_directory.rfind('\\') + 1);
  ParsedName parsed;
  // The last component only closes the path: the directory is what counts.
  const DosError error = Parse(dos_directory + ".", parsed);
  if (error != dos_error::kNone) return error;
  const std::string directory = HostPath(parsed.directory);
  return CreateReplacementIn(
      parsed.directory, [&](Target& target) { return HostTargetOf(directory, host_name, target); }, handle);
}

DosError VirtualDrive::CreateReplacementIn(const std::vector<std::string>& components,
                                           const std::function<DosError(Target&)>& target_of, FileHandle& handle) {
  DosError error = dos_error::kNone;
  OpenFile opened;
  opened.writable = true;
  opened.replacement = true;
  opened.target_directory = HostPath(components);
  const HostDirectory held = At(opened.target_directory);
  opened.directory_fd = held.fd != AT_FDCWD ? ::fcntl(held.fd, F_DUPFD_CLOEXEC, 0)
                                            : ::open(opened.target_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that may be written and searched but not read (733) is
  // held as a place only: every step of the picture is made relative to it.
  if (opened.directory_fd < 0 && errno == EACCES && held.fd == AT_FDCWD) {
    opened.directory_fd = ::open(opened.target_directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (opened.directory_fd < 0) return errno == ENOENT ? dos_error::kPathNotFound : Failed(errno);
  FileHandle reserved = 0;
  error = NewHandle(std::move(opened), reserved);
  if (error != dos_error::kNone) return error;
  OpenFile& file = open_[reserved];
  const auto fail = [&](DosError why) {
    Discard(open_[reserved]);
    open_.erase(reserved);
    return why;
  };
  Target target;
  error = target_of(target);
  if (error != dos_error::kNone) return fail(error);
  if (target.directory != file.target_directory) return fail(dos_error::kPathNotFound);
  // The host's reason is noted, so that a report can say why.
  if (target.exists && IsDirectoryMode(target.entry.mode)) return fail(Failed(EISDIR));
  if (target.exists && !OwnerWritable(target.entry.mode)) return fail(Failed(EACCES));
  if (target.exists && !MayReplaceInDirectory(file.directory_fd, target.host_name)) {
    return fail(dos_error::kAccessDenied);
  }
  file.target_name = target.host_name;
  // A name the host cannot hold is refused before anything is made.
  if (file.target_name.size() > NAME_MAX) return fail(Failed(ENAMETOOLONG));
  RemoveStaleTemporaries(file);
  if (!named_temporaries_) {
    file.fd = ::openat(file.directory_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode);
    if (file.fd >= 0 && ::access(ProcessFdPath(file.fd).c_str(), F_OK) != 0) {
      ::close(file.fd);
      file.fd = -1;
    }
  }
  if (file.fd < 0) {
    error = CreateNamedTemporary(file);
    if (error != dos_error::kNone) return fail(error);
  }
  // Taken now, while nothing is written yet: the picture is never readable
  // by more than the older one, not even under its hidden name.
  struct stat replaced {};
  if (target.exists && ::fstatat(file.directory_fd, target.host_name.c_str(), &replaced, 0) == 0) {
    TakeAccessOf(file.fd, replaced);
  }
  handle = reserved;
  return dos_error::kNone;
}

// The signals are held back from the first step to the last: a signal
// then finds the picture either not yet in place or complete.
DosError VirtualDrive::CommitReplacement(FileHandle handle) {
  OpenFile* found = Find(handle);
  if (!found || !found->replacement) return dos_error::kInvalidHandle;
  OpenFile& file = *found;
  // The file system is asked to place the picture's blocks now: a rename
  // onto an older picture would do it (ext4 does, to keep the new data
  // safe), and meanwhile the picture would stand under its hidden name,
  // which a SIGKILL then leaves behind. A picture whose room was reserved
  // has every block placed already, and starting its writeback here would
  // only make the commit wait for it.
  if (!file.blocks_placed) ::sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  SignalHold hold;
  DosError error = dos_error::kNone;
  if (file.temporary_name.empty()) error = NameUnnamed(file);
  if (error == dos_error::kNone) {
    // Closed first: a late write error must not put a picture in place.
    const int closed = ::close(file.fd);
    file.fd = -1;
    struct stat info {};
    if (closed != 0 && errno != EINTR) {
      error = Failed(errno, dos_error::kWriteFault);
    } else if (::fstatat(file.directory_fd, file.target_name.c_str(), &info, 0) == 0 &&
               (IsDirectoryMode(static_cast<unsigned>(info.st_mode)) ||
                !OwnerWritable(static_cast<unsigned>(info.st_mode)))) {
      error = dos_error::kAccessDenied;
    } else if (::renameat(file.directory_fd, file.temporary_name.c_str(), file.directory_fd,
                          file.target_name.c_str()) != 0) {
      error = Failed(errno);
    } else {
      NoteRemoved(file.target_directory, file.temporary_name);
      NoteAdded(file.target_directory, file.target_name);
      file.temporary_name.clear();
    }
  }
  Discard(file);
  open_.erase(handle);
  return error;
}

// What a text open as `file` is to the entry a replacement would take the
// place of: the same file or not, and reached through a link or not.
DosError VirtualDrive::CompareWithReplaced(FileHandle file, FileHandle replacement, bool& same_file,
                                           bool& through_link) {
  same_file = false;
  through_link = false;
  const OpenFile* source = Find(file);
  const OpenFile* target = Find(replacement);
  if (!source || !target || !target->replacement) return dos_error::kInvalidHandle;
  struct stat read {};
  if (::fstat(source->fd, &read) != 0) return Failed(errno);
  struct stat replaced {};
  if (::fstatat(target->directory_fd, target->target_name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? dos_error::kNone : Failed(errno);
  }
  same_file = read.st_dev == replaced.st_dev && read.st_ino == replaced.st_ino;
  through_link = source->entry_device != read.st_dev || source->entry_inode != read.st_ino;
  return dos_error::kNone;
}

DosError VirtualDrive::ReachesReplacedEntry(FileHandle file, FileHandle replacement, bool& reaches) {
  bool same_file = false;
  bool through_link = false;
  const DosError error = CompareWithReplaced(file, replacement, same_file, through_link);
  reaches = same_file && through_link;
  return error;
}

DosError VirtualDrive::HoldsReplacedFile(FileHandle file, FileHandle replacement, bool& holds) {
  bool through_link = false;
  return CompareWithReplaced(file, replacement, holds, through_link);
}

DosError VirtualDrive::AttachStandardInput(int descriptor) {
  standard_input_ = descriptor;
  return dos_error::kNone;
}

// A descriptor of its own, so that closing it leaves the attached one
// open; reads start at the beginning, and one text is read at a time.
DosError VirtualDrive::OpenStandardInput(FileHandle& handle) {
  if (open_.size() >= kMaxOpenFiles) return dos_error::kTooManyOpenFiles;
  const int fd = ::fcntl(standard_input_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return Failed(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::lseek(fd, 0, SEEK_SET) != 0) {
    const int failure = errno;
    ::close(fd);
    return Failed(failure);
  }
  OpenFile file;
  file.fd = fd;
  file.entry_device = info.st_dev;
  file.entry_inode = info.st_ino;
  return NewHandle(std::move(file), handle);
}

// The host name exactly as typed comes first, then the DOS name, then the
// one host name written so in other letter case ("NOTES.TXT" for
// "notes.txt" beside "Notes", whose DOS name NOTES~1.TXT it is not). A name
// that is not UTF-8 reaches only the entry that holds exactly its bytes:
// its bytes are never read in another code page.
DosError VirtualDrive::LookupTyped(const std::string& directory, const std::string& typed, Entry& entry) const {
  if (LookupHost(directory, typed, entry) == dos_error::kNone) return dos_error::kNone;
  const std::optional<std::string> cp866 = Utf8ToCp866(typed);
  if (!cp866) return dos_error::kFileNotFound;
  const DosError error = Lookup(directory, NameOfComponent(*cp866), entry);
  if (error != dos_error::kFileNotFound) return error;
  DirectoryNames* names = nullptr;
  if (NamesOf(directory, names) != dos_error::kNone) return error;
  const std::string* host = names->HostInOtherCase(NameOfComponent(*cp866));
  return host ? LookupHost(directory, *host, entry) : error;
}

// A host path is read the way a shell user writes it. An absolute path
// names the host's own tree: below the root of drive C: it is taken from
// there, and with the root at "/" every absolute path is. "." and ".." are
// taken as DOS takes them, never above the root.
DosError VirtualDrive::DosPathOfHostPath(const std::string& host_path, std::string& dos_path) {
  std::string rest = host_path;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (DriveLetterOf(rest) != 'C') return dos_error::kInvalidDrive;
    rest.erase(0, 2);
  }
  if (rest.empty() || rest.find('\0') != std::string::npos) return dos_error::kFileNotFound;
  const bool absolute = rest[0] == '/' || rest[0] == '\\';
  // A relative path has nothing to start from when the working directory
  // cannot be reached.
  if (!absolute && current_lost_) return dos_error::kPathNotFound;
  std::vector<std::string> components = current_;
  if (absolute) {
    components.clear();
    if (root_ != "/" && rest.compare(0, root_.size(), root_) == 0 &&
        (rest.size() == root_.size() || rest[root_.size()] == '/')) {
      rest.erase(0, root_.size());
    }
  }
  std::replace(rest.begin(), rest.end(), '\\', '/');
  std::vector<std::string> parts;
  for (std::string& part : SplitOn(rest, '/')) {
    if (!part.empty()) parts.push_back(std::move(part));
  }
  if (parts.empty() || rest.back() == '/') return dos_error::kFileNotFound;
  const std::string last = parts.back();
  parts.pop_back();
  std::string dos = "C:\\";
  // The DOS names of the directories the path starts from.
  std::vector<std::string> dos_components;
  if (!components.empty()) {
    std::string current;
    CurrentDirectory(0, current);
    dos_components = SplitOn(current, '\\');
    if (dos_components.size() != components.size()) return dos_error::kPathNotFound;
  }
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (components.empty()) return dos_error::kPathNotFound;
      components.pop_back();
      dos_components.pop_back();
      continue;
    }
    Entry entry;
    if (LookupTyped(HostPath(components), part, entry) != dos_error::kNone || !IsDirectoryMode(entry.mode)) {
      return dos_error::kPathNotFound;
    }
    components.push_back(entry.host_name);
    dos_components.push_back(entry.dos_name);
  }
  // A name that exists exactly as typed is that file, "*" and "?" and all;
  // otherwise they make a mask.
  std::string last_dos;
  Entry entry;
  const DosError error = LookupTyped(HostPath(components), last, entry);
  if (error == dos_error::kNone) {
    last_dos = entry.dos_name;
  } else if (const std::optional<std::string> mask = Utf8ToCp866(last);
             mask && HasWildcards(last) && error == dos_error::kFileNotFound) {
    // A mask is matched against both names of each entry, in either case;
    // it goes on in CP866, as DOS names do.
    last_dos = AsciiUpper(*mask);
  } else {
    return error;
  }
  for (const std::string& component : dos_components) dos += component + "\\";
  dos_path = dos + last_dos;
  return dos_error::kNone;
}

DosError VirtualDrive::Failed(int error, DosError io_error) const {
  last_errno_ = error;
  return DosErrorOfErrno(error, io_error);
}

std::string VirtualDrive::HostReason(DosError error) {
  const int host = last_errno_;
  if (host != 0 && DosErrorOfErrno(host, error) == error) return std::strerror(host);
  return HostReasonOfDosError(error);
}

std::string VirtualDrive::HostPathOf(const std::string& dos_path) {
  Entry entry;
  std::vector<std::string> components;
  std::string path;
  if (Locate(dos_path, entry, components) == dos_error::kNone) {
    path = HostPath(components);
  } else {
    // A name that reaches nothing, after the directory it would be in.
    const std::size_t separator = dos_path.find_last_of('\\');
    const std::string last = dos_path.substr(separator == std::string::npos ? 0 : separator + 1);
    const std::string directory = separator == std::string::npos ? "." : dos_path.substr(0, separator + 1) + ".";
    if (Locate(directory, entry, components) != dos_error::kNone) return Cp866ToUtf8(dos_path);
    path = Join(HostPath(components), Cp866ToUtf8(last));
  }
  if (!current_lost_) {
    const std::string here = HostPath(current_);
    const std::string below = here.ends_with('/') ? here : here + "/";
    if (path.starts_with(below)) return path.substr(below.size());
  }
  return path;
}

std::string VirtualDrive::HostNameOf(const std::string& dos_path) {
  Entry entry;
  std::vector<std::string> components;
  if (Locate(dos_path, entry, components) != dos_error::kNone || components.empty()) return {};
  return components.back();
}

// The components are walked as Parse walks them; from the first that
// reaches nothing on, they stay as given.
std::string VirtualDrive::LongPathName(const std::string& dos_path) {
  std::string rest = dos_path;
  std::string out;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (DriveLetterOf(rest) != 'C') return dos_path;
    out = rest.substr(0, 2);
    rest.erase(0, 2);
  }
  std::vector<std::string> components = current_;
  if (!rest.empty() && rest[0] == '\\') {
    components.clear();
    out += '\\';
    rest.erase(0, 1);
  } else if (current_lost_) {
    return dos_path;
  }
  bool walking = true;
  const std::vector<std::string> parts = SplitOn(rest, '\\');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (i > 0) out += '\\';
    Entry entry;
    if (!walking || part == ".") {
    } else if (part == "..") {
      walking = !components.empty();
      if (walking) components.pop_back();
    } else if (Lookup(HostPath(components), NameOfComponent(part), entry) == dos_error::kNone) {
      components.push_back(entry.host_name);
      const std::optional<std::string> host_name = Utf8ToCp866(entry.host_name);
      // The file itself is named as it is spelt on the disk ("README.TXT",
      // not "readme.txt"), so the two files of a pair that differ in case
      // only are told apart; directories keep their DOS form unless the
      // host names them otherwise.
      const bool last = i + 1 == parts.size();
      if (host_name && (last || FoldDosName(*host_name) != FoldDosName(entry.dos_name))) {
        out += *host_name;
        continue;
      }
    } else {
      walking = false;
    }
    out += part;
  }
  return out;
}

}  // namespace pagima
