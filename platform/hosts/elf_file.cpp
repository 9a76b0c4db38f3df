#include "platform/hosts/elf_file.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pagima {

namespace {

// This machine's ELF class, the one the loader takes.
#if __ELF_NATIVE_CLASS == 64
constexpr unsigned char kNativeClass = ELFCLASS64;
#else
constexpr unsigned char kNativeClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kNativeOrder = ELFDATA2LSB;
#else
constexpr unsigned char kNativeOrder = ELFDATA2MSB;
#endif

// The file being checked: its descriptor and its size.
struct OpenFile {
  int fd = -1;
  std::uint64_t size = 0;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Whether `count` bytes from `offset` lie inside a file of `size` bytes,
// without an overflow for hostile offsets.
bool Inside(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  return offset <= size && count <= size - offset;
}

std::string CutShort(const OpenFile& file, const std::string& what, std::uint64_t end) {
  return "it is cut short: " + std::to_string(file.size) + " bytes, " + what + " ends at byte " +
         std::to_string(end);
}

// Reads `count` bytes at `offset` into `out`; false on a short read.
bool ReadAt(const OpenFile& file, std::uint64_t offset, void* out, std::size_t count) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (count > 0) {
    const ssize_t got = ::pread(file.fd, bytes, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// A table of `count` entries of type Entry at `offset`, each `entry_size`
// bytes as the header says; empty `fault` when it was read.
template <typename Entry>
std::vector<Entry> ReadTable(const OpenFile& file, const char* name, std::uint64_t offset, std::uint64_t count,
                             std::uint64_t entry_size, std::string& fault) {
  if (count == 0) return {};
  if (entry_size != sizeof(Entry)) {
    fault = std::string("its ") + name + " entries have the wrong size";
    return {};
  }
  const std::uint64_t bytes = count * entry_size;  // both at most 16 bits wide
  if (!Inside(offset, bytes, file.size)) {
    fault = CutShort(file, std::string("its ") + name, offset + bytes);
    return {};
  }
  std::vector<Entry> table(count);
  if (!ReadAt(file, offset, table.data(), bytes)) fault = std::string("its ") + name + " cannot be read";
  return table;
}

}  // namespace

std::string ElfFileFault(const std::string& path) {
  OpenFile file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0) return std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return "it is not a regular file";
  file.size = static_cast<std::uint64_t>(status.st_size);

  ElfW(Ehdr) header{};
  if (file.size < sizeof header || !ReadAt(file, 0, &header, sizeof header)) {
    return "it is cut short: " + std::to_string(file.size) + " bytes, shorter than an ELF header";
  }
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "it is not an ELF file";
  if (header.e_ident[EI_CLASS] != kNativeClass || header.e_ident[EI_DATA] != kNativeOrder) {
    return "it is an ELF file of another kind of machine";
  }
  if (header.e_type != ET_DYN) return "it is not a shared object";

  std::string fault;
  const auto segments =
      ReadTable<ElfW(Phdr)>(file, "program header table", header.e_phoff, header.e_phnum, header.e_phentsize, fault);
  if (!fault.empty()) return fault;
  if (segments.empty()) return "it has no segments";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const ElfW(Phdr)& segment = segments[i];
    if (!Inside(segment.p_offset, segment.p_filesz, file.size)) {
      return CutShort(file, "its segment " + std::to_string(i), segment.p_offset + segment.p_filesz);
    }
  }
  const auto sections =
      ReadTable<ElfW(Shdr)>(file, "section header table", header.e_shoff, header.e_shnum, header.e_shentsize, fault);
  if (!fault.empty()) return fault;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const ElfW(Shdr)& section = sections[i];
    if (section.sh_type == SHT_NOBITS) continue;  // takes memory, not file
    if (!Inside(section.sh_offset, section.sh_size, file.size)) {
      return CutShort(file, "its section " + std::to_string(i), section.sh_offset + section.sh_size);
    }
  }
  return {};
}

}  // namespace pagima
