// A stream of bytes already open for writing, such as standard output or a
// pipe: what is written goes out at once and cannot be taken back.
#pragma once

#include <cstddef>

namespace pagima {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Writes all `count` bytes; throws std::system_error when the stream
  // takes no more (a closed pipe, a full disk).
  virtual void Write(const void* bytes, std::size_t count) = 0;
};

// An open file descriptor of the host (1 for standard output), which stays
// open and belongs to the caller.
class DescriptorStream final : public ByteStream {
 public:
  explicit DescriptorStream(int descriptor) : descriptor_(descriptor) {}
  void Write(const void* bytes, std::size_t count) override;

 private:
  int descriptor_;
};

}  // namespace pagima
