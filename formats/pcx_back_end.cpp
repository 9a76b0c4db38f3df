/*
 * Writes a picture as PCX: a fixed-length header, then run-length codes line by line. The
 * constructor completes the header from the shape, so Head only has to serialise it; the piece
 * encoder needs just the row length and appends codes at out_.
 */
#include "formats/pcx_back_end.h"

#include <cstring>

#include "formats/pcx_encode.h"

namespace pagima {

namespace {

class PcxPieceEncoder final : public InOrderPieceEncoder {
 public:
  explicit PcxPieceEncoder(std::size_t row_bytes) : row_bytes_(row_bytes) {}

  // A line that repeats is encoded once and its codes copied.
  void Add(const std::uint8_t* row, unsigned times) override {
    // The encoder may store bytes beyond the length it returns; the next copy or line overwrites
    // them.
    const std::size_t bytes = EncodeScanLine(row, row_bytes_, out_);
    for (unsigned i = 1; i < times; ++i) std::memcpy(out_ + i * bytes, out_, bytes);
    out_ += times * bytes;
  }

 private:
  std::size_t row_bytes_;
};

class PcxBackEnd final : public PictureBackEnd {
 public:
  PcxBackEnd(const PictureShape& shape, const PcxFileHeader& header)
      : row_bytes_(static_cast<std::size_t>(shape.ScaledRowBytes())), rows_(shape.Height()), header_(header) {
    // Only the back-end's own copy is changed; the caller's header keeps its size fields.
    SetPcxHeaderSize(header_, static_cast<std::uint32_t>(row_bytes_), static_cast<std::uint32_t>(rows_));
  }

  std::vector<std::uint8_t> Head() const override {
    std::uint8_t bytes[kPcxHeaderBytes];
    SerialisePcxHeader(header_, bytes);
    return {bytes, bytes + kPcxHeaderBytes};
  }

  // Every scan line at its longest, and the encoder's slack.
  std::size_t MostPieceBytes(std::uint64_t rows) const override {
    // The slack is added once, not per line, because an earlier line's surplus bytes fall where
    // later lines are written.
    return static_cast<std::size_t>(rows) * MostEncodedBytes(row_bytes_) + kEncodeSlack;
  }

  std::uint64_t MostPictureBytes() const override { return kPcxHeaderBytes + rows_ * MostEncodedBytes(row_bytes_); }

  std::unique_ptr<PieceEncoder> NewPieceEncoder() const override {
    return std::make_unique<PcxPieceEncoder>(row_bytes_);
  }

 private:
  std::size_t row_bytes_;
  std::uint64_t rows_;
  PcxFileHeader header_;
};

}  // namespace

std::unique_ptr<PictureBackEnd> MakePcxBackEnd(const PictureShape& shape, const PcxFileHeader& header) {
  return std::make_unique<PcxBackEnd>(shape, header);
}

}  // namespace pagima
