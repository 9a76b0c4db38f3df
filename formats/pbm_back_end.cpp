/*
 * Writes a picture as raw PBM: a short text header, then uncompressed rows with every bit
 * inverted. The back-end works out all sizes from the shape it holds; the encoder it makes needs
 * only the row length and appends rows at out_.
 */
#include "formats/pbm_back_end.h"

#include <cstring>
#include <string>

namespace pagima {

namespace {

// The drawn bits have a set bit for white; PBM's set bit is black.
class PbmPieceEncoder final : public InOrderPieceEncoder {
 public:
  explicit PbmPieceEncoder(std::size_t row_bytes) : row_bytes_(row_bytes) {}

  void Add(const std::uint8_t* row, unsigned times) override {
    for (std::size_t i = 0; i < row_bytes_; ++i) out_[i] = static_cast<std::uint8_t>(~row[i]);
    // The inverted row is already the first copy, so copying starts at 1; out_ must not move until
    // the copies are done.
    for (unsigned i = 1; i < times; ++i) std::memcpy(out_ + i * row_bytes_, out_, row_bytes_);
    out_ += times * row_bytes_;
  }

 private:
  std::size_t row_bytes_;
};

class PbmBackEnd final : public PictureBackEnd {
 public:
  explicit PbmBackEnd(const PictureShape& shape) : shape_(shape) {}

  std::vector<std::uint8_t> Head() const override {
    const std::string head = "P4\n" + std::to_string(shape_.Width()) + " " + std::to_string(shape_.Height()) + "\n";
    return {head.begin(), head.end()};
  }

  std::size_t MostPieceBytes(std::uint64_t rows) const override {
    return static_cast<std::size_t>(rows * shape_.ScaledRowBytes());
  }

  std::uint64_t MostPictureBytes() const override {
    // The head's length depends on its digits, so it is built to be measured: 640 by 480 gives 11
    // bytes.
    return Head().size() + shape_.Height() * shape_.ScaledRowBytes();
  }

  std::unique_ptr<PieceEncoder> NewPieceEncoder() const override {
    return std::make_unique<PbmPieceEncoder>(static_cast<std::size_t>(shape_.ScaledRowBytes()));
  }

 private:
  PictureShape shape_;
};

}  // namespace

std::unique_ptr<PictureBackEnd> MakePbmBackEnd(const PictureShape& shape) { return std::make_unique<PbmBackEnd>(shape); }

}  // namespace pagima
