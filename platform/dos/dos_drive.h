// VirtualDrive: the DOS file services over a directory tree of the host.
//
// Drive C: is the host directory given to the constructor and is the
// current drive; every other drive letter is an invalid drive. The current
// directory of C: is a host directory below the root, shown in DOS names.
// Host names appear as DOS names or short aliases (platform/dos/dos_names.h);
// every operation accepts either, in any case, and reaches only the entry
// that holds the name. The names of a directory are kept for the whole run
// (an alias never moves to another entry) and read again only when the
// directory changes. Entries that cannot be
// examined (dangling links, no permission) and entries that are neither
// files nor directories are not listed and cannot be opened, though they
// keep their DOS names, so that the aliases of the others do not shift
// when a link dangles for a while; symbolic links are followed.
//
// Attributes: 10h for directories, 20h for regular files, 01h when the host
// entry lacks the owner's write bit, 02h for host names beginning with ".".
// The read-only rules are enforced here, not left to the host, so they hold
// when the process runs as root.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/dos/host_files.h"
#include "platform/dos/dos_names.h"

namespace pagima {

// The DOS date and time words of a host time stamp, in local time. Stamps
// before 1980 read as 1980-01-01 00:00:00, stamps after 2107 as the last
// moment DOS can write.
void DosStampOfTime(std::time_t when, std::uint16_t& date, std::uint16_t& time);
// The host time (local time) of DOS date and time words.
std::time_t TimeOfDosStamp(std::uint16_t date, std::uint16_t time);

// The DOS error of a failed host call (an errno value). `io_error` is what
// an I/O error of the device means for the operation (read or write fault).
DosError DosErrorOfErrno(int error, DosError io_error = dos_error::kGeneralFailure);

class VirtualDrive final : public DriveFiles {
 public:
  // DOS keeps handles 0 to 4 for its standard devices; files get 5 and up.
  static constexpr FileHandle kFirstHandle = 5;
  static constexpr std::size_t kMaxOpenFiles = 15;

  // `host_root` is drive C:\; `host_current` (the process's working
  // directory when empty) is its current directory. When that cannot be
  // reached (it was removed, a directory above it cannot be searched, it
  // does not lie below `host_root`) the drive has no current directory:
  // relative names and the current-directory query give "path not found";
  // names from the root still work.
  explicit VirtualDrive(const std::string& host_root, const std::string& host_current = {});
  ~VirtualDrive() override;
  VirtualDrive(const VirtualDrive&) = delete;
  VirtualDrive& operator=(const VirtualDrive&) = delete;

  // The host path of the root, as resolved at construction.
  const std::string& HostRoot() const { return root_; }

  std::uint8_t CurrentDrive() override;
  DosError CurrentDirectory(std::uint8_t drive, std::string& path) override;
  DosError FindFirst(const std::string& mask, std::uint8_t attributes, FindData& area) override;
  DosError FindNext(FindData& area) override;
  DosError GetAttributes(const std::string& name, std::uint8_t& attributes) override;
  DosError SetAttributes(const std::string& name, std::uint8_t attributes) override;
  DosError OpenForReading(const std::string& name, FileHandle& handle) override;
  DosError Create(const std::string& name, FileHandle& handle) override;
  DosError Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& done) override;
  DosError ReadAt(FileHandle handle, std::uint64_t offset, void* buffer, std::size_t count, std::size_t& done) override;
  DosError Write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done) override;
  DosError Reserve(FileHandle handle, std::uint64_t length) override;
  DosError Seek(FileHandle handle, std::int64_t offset, SeekOrigin origin, std::uint32_t& position) override;
  DosError Length(FileHandle handle, std::uint32_t& length) override;
  DosError Close(FileHandle handle) override;
  DosError GetFileTime(FileHandle handle, std::uint16_t& date, std::uint16_t& time) override;
  DosError SetFileTime(FileHandle handle, std::uint16_t date, std::uint16_t time) override;
  DosError GetHostStamp(FileHandle handle, HostFileStamp& stamp) override;
  DosError Delete(const std::string& name) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  DosError CreateReplacement(const std::string& name, FileHandle& handle) override;
  DosError CreateReplacementAtHostPath(const std::string& host_path, FileHandle& handle) override;
  DosError HoldsReplacedFile(FileHandle file, FileHandle replacement, bool& holds) override;
  DosError AttachStandardInput(int descriptor) override;
  DosError DosPathOfHostPath(const std::string& host_path, std::string& dos_path) override;
  std::string LongPathName(const std::string& dos_path) override;
  std::string HostNameOf(const std::string& dos_path) override;
  std::string HostPathOf(const std::string& dos_path) override;
  std::string HostReason(DosError error) override;
  DosError CommitReplacement(FileHandle handle) override;
  DosError ReachesReplacedEntry(FileHandle file, FileHandle replacement, bool& reaches) override;

  // Replacements are unnamed host files (linked in at the commit) where the
  // file system has them; with this set, or where it has not, they are
  // hidden files named ".pagima-<process id>-<number>.tmp" beside the
  // target, removed again on every way out but SIGKILL. One that SIGKILL
  // left is removed when a later run writes into its directory: a name of
  // exactly that form, owned by this user, whose process is gone
  // (platform/dos/temporary_names.h).
  void UseNamedTemporaries(bool named) { named_temporaries_ = named; }
  // Drives that write side by side in one process take their names'
  // numbers from series of their own (0, the first, numbers them from 1),
  // so that they do not all try the same names at once.
  void UseTemporarySeries(unsigned series) { temporaries_made_ = series * kTemporariesPerSeries; }
  static constexpr unsigned kTemporariesPerSeries = 1u << 20;

  // One examined entry of a host directory (public for the search state).
  struct Entry {
    std::string host_name;
    std::string dos_name;
    std::uint8_t attribute = 0;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::uint32_t size = 0;
    unsigned mode = 0;
  };

 private:
  struct OpenFile {
    int fd = -1;
    bool writable = false;
    // The entry the file was opened through, not followed: a symbolic link
    // there is another file than the one read.
    dev_t entry_device = 0;
    ino_t entry_inode = 0;
    // A replacement: the directory it goes into, held open from its
    // creation to its commit, the name it takes there, and its hidden name
    // while it has one (with its slot in the signal clean-up table).
    bool replacement = false;
    int directory_fd = -1;
    std::string target_directory;  // the directory's host path when it was opened
    std::string target_name;
    std::string temporary_name;
    int temporary_slot = -1;
    // Its room was allocated at once by Reserve: no block of it waits to be
    // placed.
    bool blocks_placed = false;
  };
  // A host directory as the drive reaches it: through the descriptor a
  // replacement holds open, else by its path.
  struct HostDirectory {
    int fd = AT_FDCWD;
    std::string path;
    // The name to hand to the host's *at calls for an entry of it.
    std::string Of(const std::string& name) const;
  };
  // Where a file created under a DOS name goes on the host.
  struct Target {
    std::string directory;
    std::string host_name;
    bool exists = false;
    Entry entry;  // the entry there, when it exists
    bool dangling_link = false;  // a symbolic link to nothing stands there
  };
  // A DOS name taken apart: the host directory it lies in (components
  // below the root), its last component as typed (a search mask) and as
  // the name of one entry (a trailing dot dropped).
  struct ParsedName {
    std::vector<std::string> directory;
    std::string last;
    std::string name;
  };

  // What the drive knows of one host directory for the run: the DOS names
  // of its entries and the stamps of the directory when they were read.
  // While the stamps stay the same the names are not read again; the
  // drive's own changes are entered as it makes them.
  struct DirectoryState {
    DirectoryNames names;
    // The hidden names of pictures being written (or left) that the last
    // read found, until they have been looked at.
    std::vector<std::string> temporaries;
    // It may be searched but not read: its names are those named so far.
    bool unlisted = false;
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
  };

  std::string HostPath(const std::vector<std::string>& components) const;
  // The target of a new or replaced file of a host name in a directory.
  DosError HostTargetOf(std::string directory, const std::string& host_name, Target& target) const;
  // A replacement in the directory `components` for the target `target_of`
  // finds there.
  DosError CreateReplacementIn(const std::vector<std::string>& components,
                               const std::function<DosError(Target&)>& target_of, FileHandle& handle);
  // What the text open as `file` is to the entry `replacement` would take
  // the place of (ReachesReplacedEntry, HoldsReplacedFile).
  DosError CompareWithReplaced(FileHandle file, FileHandle replacement, bool& same_file, bool& through_link);
  // The text attached as standard input, opened anew.
  DosError OpenStandardInput(FileHandle& handle);
  // The names of a directory, read again when it has changed.
  DosError NamesOf(const std::string& directory, DirectoryNames*& names) const;
  // Enters a change the drive has just made into what it knows of a
  // directory, and takes the directory's new stamps.
  void NoteAdded(const std::string& directory, const std::string& host_name);
  void NoteRemoved(const std::string& directory, const std::string& host_name);
  void NoteStamps(const std::string& directory) const;
  // Whether a directory could not be read when its names were last asked.
  bool Unlisted(const std::string& directory) const;
  // In such a directory, the entry a name means joins the names when it is
  // there: `name` is a host name, or with `dos_name` a DOS name whose
  // letters may be the host name's.
  void LearnNamed(const std::string& directory, DirectoryNames& names, const std::string& name,
                  bool dos_name) const;
  // Makes the next NamesOf read the directory again.
  void Forget(const std::string& directory) const;
  // An entry of a directory by host name, examined; false when it cannot
  // be examined.
  bool EntryAt(const std::string& directory, const std::string& host_name, const std::string& dos_name,
               Entry& entry) const;
  // The directory at a host path, through a replacement's descriptor while
  // one holds it: every look, open, link and rename in it then reaches the
  // directory the replacement was created in, whatever the path names now.
  HostDirectory At(const std::string& directory) const;
  // The examinable entries of a directory whose DOS names match a mask, in
  // host-name order.
  DosError ListEntries(const std::string& directory, const std::string& mask, std::vector<Entry>& entries) const;
  // The entry with a DOS name (case-insensitively) or a host name in a
  // directory; kFileNotFound when there is none or it cannot be examined.
  DosError Lookup(const std::string& directory, const std::string& dos_name, Entry& entry) const;
  DosError LookupHost(const std::string& directory, const std::string& host_name, Entry& entry) const;
  DosError Parse(const std::string& name, ParsedName& parsed) const;
  // The entry a parsed name designates: a file or directory of its
  // directory, or that directory itself for "." and ".." ; `components`
  // is its host path below the root.
  DosError Resolve(const ParsedName& parsed, Entry& entry, std::vector<std::string>& components) const;
  // Parse and Resolve of one name.
  DosError Locate(const std::string& name, Entry& entry, std::vector<std::string>& components) const;
  DosError TargetOf(const std::string& name, Target& target) const;
  // The entry of a directory a typed component names: the host name as
  // typed (UTF-8 or CP866), else the DOS name.
  DosError LookupTyped(const std::string& directory, const std::string& typed, Entry& entry) const;
  // The DOS error of a failed host call, noted for HostReason.
  DosError Failed(int error, DosError io_error = dos_error::kGeneralFailure) const;
  DosError NewHandle(int fd, bool writable, FileHandle& handle);
  DosError NewHandle(OpenFile file, FileHandle& handle);
  OpenFile* Find(FileHandle handle);
  static int Discard(OpenFile& file);
  // A fresh hidden name for a temporary file.
  std::string TemporaryName();
  DosError CreateNamedTemporary(OpenFile& file);
  // Gives an unnamed replacement its hidden name.
  DosError NameUnnamed(OpenFile& file);
  // Removes the hidden names found in a replacement's directory whose
  // process is gone.
  void RemoveStaleTemporaries(const OpenFile& file);

  std::string root_;
  std::vector<std::string> current_;
  std::string current_dos_;  // last known DOS form of current_
  bool current_lost_ = false;  // no current directory (see the constructor)
  int standard_input_ = -1;    // the descriptor AttachStandardInput gave
  bool named_temporaries_ = false;
  unsigned temporaries_made_ = 0;
  std::map<FileHandle, OpenFile> open_;
  mutable std::map<std::string, std::unique_ptr<DirectoryState>> directories_;
  // The errno of the last host call that failed (reads at an offset fail
  // on several threads at once).
  mutable std::atomic<int> last_errno_{0};
};

}  // namespace pagima
