// Where the converter writes a picture: a replacement of a named file,
// which takes the name only when the picture is complete, or an open
// stream (standard output, a pipe), which takes the bytes as they come.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/dos_file.h"
#include "platform/hosts/byte_stream.h"

namespace pagima {

class PictureOutput {
 public:
  virtual ~PictureOutput() = default;
  // Writes all `count` bytes, or throws.
  virtual void Write(const void* bytes, std::size_t count) = 0;
  // Takes room for `length` bytes at once where the output can; false when
  // it does not.
  virtual bool Reserve(std::uint64_t length) = 0;
  // After a Reserve: the picture ends here.
  virtual void CutHere() = 0;
  // The picture is complete.
  virtual void Commit() = 0;
};

// A replacement made with DosFile::CreateReplacement.
class DosFileOutput final : public PictureOutput {
 public:
  explicit DosFileOutput(DosFile& file) : file_(file) {}
  void Write(const void* bytes, std::size_t count) override { file_.Write(bytes, count); }
  bool Reserve(std::uint64_t length) override { return file_.Reserve(length); }
  void CutHere() override { file_.CutHere(); }
  void Commit() override { file_.Commit(); }

 private:
  DosFile& file_;
};

// A stream, written straight through: it cannot take back what it has
// been given, so a picture found wrong at its end has been sent already.
class StreamOutput final : public PictureOutput {
 public:
  explicit StreamOutput(ByteStream& stream) : stream_(stream) {}
  void Write(const void* bytes, std::size_t count) override { stream_.Write(bytes, count); }
  bool Reserve(std::uint64_t length) override {
    (void)length;
    return false;
  }
  void CutHere() override {}
  void Commit() override {}

 private:
  ByteStream& stream_;
};

}  // namespace pagima
