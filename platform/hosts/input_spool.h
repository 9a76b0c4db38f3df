// A text that arrives on a stream (the standard input of a pipe, a
// terminal, a socket) kept in a file, so that it can be measured and then
// read again from its start, in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pagima {

class InputSpool {
 public:
  enum class Outcome : std::uint8_t { kRead, kTooLong, kFailed };

  InputSpool() = default;
  ~InputSpool();
  InputSpool(const InputSpool&) = delete;
  InputSpool& operator=(const InputSpool&) = delete;

  // Reads `from` to its end into a temporary file that has no name (in
  // TMPDIR, else /tmp), so that nothing of it is left behind however the
  // process ends. kTooLong as soon as more than `most` bytes have come;
  // kFailed with Error() when the file cannot be made or written or the
  // stream cannot be read.
  Outcome Fill(int from, std::uint64_t most);

  // The file, open for reading and writing; -1 before Fill.
  int Descriptor() const { return fd_; }
  // The most line ends of one kind (carriage returns or line feeds) among
  // the bytes read: a text cut at the limit tells by them whether it had
  // too many lines or too long a line.
  std::uint64_t LineEnds() const { return carriage_returns_ > line_feeds_ ? carriage_returns_ : line_feeds_; }
  int Error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::uint64_t carriage_returns_ = 0;
  std::uint64_t line_feeds_ = 0;
};

}  // namespace pagima
