/*
 * Copies a descriptor's bytes in chunks into a nameless temporary file, counting carriage returns
 * and line feeds on the way. Fill gets the file from OpenUnnamedFile, then alternates read and
 * WriteAll until the input ends, a call fails or the limit is passed. The helpers leave the cause
 * of a failure in errno, which Fill copies to error_ before another call can change it.
 */
#include "platform/hosts/input_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

namespace pagima {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr const char* kDefaultTemporaryDirectory = "/tmp";
constexpr mode_t kPrivateMode = 0600;

std::string TemporaryDirectory() {
  const char* chosen = std::getenv("TMPDIR");
  return chosen != nullptr && chosen[0] != '\0' ? chosen : kDefaultTemporaryDirectory;
}

// An unnamed file where the file system has them; else a fresh name that
// is removed at once.
int OpenUnnamedFile(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kPrivateMode);
  if (fd >= 0) return fd;
  std::string pattern = directory + "/.pagima-input-XXXXXX";
  // mkostemp writes the chosen name over the X's, so unlink below removes the file really made.
  const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(pattern.c_str());
  return named;
}

bool WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t done = ::write(fd, bytes, count);
    if (done < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so one is supplied for Fill to report.
    if (done == 0) errno = ENOSPC;
    if (done <= 0) return false;
    bytes += done;
    count -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

InputSpool::~InputSpool() {
  if (fd_ >= 0) ::close(fd_);
}

InputSpool::Outcome InputSpool::Fill(int from, std::uint64_t most) {
  fd_ = OpenUnnamedFile(TemporaryDirectory());
  if (fd_ < 0) {
    error_ = errno;
    return Outcome::kFailed;
  }
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(from, buffer.get(), kChunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      return Outcome::kFailed;
    }
    if (got == 0) return Outcome::kRead;
    const auto count = static_cast<std::size_t>(got);
    carriage_returns_ += static_cast<std::uint64_t>(std::count(buffer.get(), buffer.get() + count, '\r'));
    line_feeds_ += static_cast<std::uint64_t>(std::count(buffer.get(), buffer.get() + count, '\n'));
    // Counted before writing: with `most` 100, a 101st byte gives kTooLong and its chunk stays out
    // of the file, though its line ends are counted.
    total += count;
    if (total > most) return Outcome::kTooLong;
    if (!WriteAll(fd_, buffer.get(), count)) {
      error_ = errno;
      return Outcome::kFailed;
    }
  }
}

}  // namespace pagima
