#include "formats/png_back_end.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace pagima {

namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A chunk: its data's length (4 bytes), its type (4), the data, its CRC (4).
constexpr std::size_t kChunkTypeAt = 4;
constexpr std::size_t kChunkDataAt = 8;
constexpr std::size_t kChunkTypeBytes = 4;
constexpr std::size_t kChunkFrame = 12;  // length, type and CRC around the data
constexpr std::size_t kHeaderBytes = 13;
constexpr std::size_t kPhysBytes = 9;
constexpr std::uint8_t kBitDepth = 1;
constexpr std::uint8_t kGreyscale = 0;
constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kPhysPerMetre = 1;
constexpr double kMetresPerInch = 0.0254;
// The zlib stream's header: deflate with a 32 KiB window, the fastest
// level, no dictionary (the check bits make it a multiple of 31).
constexpr std::uint8_t kZlibHeader[] = {0x78, 0x01};
// How the pieces are deflated: the fastest level, matching runs only
// (zlib's run-length strategy), which on 1-bit text pictures ran more than
// twice as fast as that level with its usual matching and gave files as
// small or smaller (docs/performance.md).
constexpr int kPngDeflateLevel = 1;
constexpr int kPngDeflateStrategy = Z_RLE;
// Raw deflate, as zlib's header and check are written apart.
constexpr int kRawDeflateWindowBits = -15;
constexpr int kDeflateMemoryLevel = 8;
// What a flush and the end of the stream add beyond zlib's bound.
constexpr std::size_t kFlushBytes = 64;
// Scan lines are gathered into this many bytes (or one line, when a line
// is longer) before they go to zlib: deflate is much slower when it is fed
// one short line at a time.
constexpr std::size_t kStageBytes = 256 * 1024;

void PutBigEndian(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// Fills in the length and CRC of a chunk whose type and `data_bytes` bytes
// of data follow its length at `chunk`.
void FrameChunk(std::uint8_t* chunk, std::size_t data_bytes) {
  PutBigEndian(chunk, static_cast<std::uint32_t>(data_bytes));
  const uLong crc =
      crc32(crc32(0, nullptr, 0), chunk + kChunkTypeAt, static_cast<uInt>(kChunkTypeBytes + data_bytes));
  PutBigEndian(chunk + kChunkDataAt + data_bytes, static_cast<std::uint32_t>(crc));
}

void AppendChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t bytes) {
  const std::size_t at = out.size();
  out.resize(at + kChunkFrame + bytes);
  std::memcpy(out.data() + at + kChunkTypeAt, type, kChunkTypeBytes);
  if (bytes > 0) std::memcpy(out.data() + at + kChunkDataAt, data, bytes);
  FrameChunk(out.data() + at, bytes);
}

std::uint32_t PixelsPerMetre(unsigned dpi) { return static_cast<std::uint32_t>(std::lround(dpi / kMetresPerInch)); }

class PngPieceEncoder final : public PieceEncoder {
 public:
  explicit PngPieceEncoder(std::size_t row_bytes)
      : line_bytes_(1 + row_bytes), stage_(std::max(kStageBytes / line_bytes_, std::size_t{1}) * line_bytes_) {
    if (deflateInit2(&stream_, kPngDeflateLevel, Z_DEFLATED, kRawDeflateWindowBits, kDeflateMemoryLevel,
                     kPngDeflateStrategy) != Z_OK) {
      throw std::bad_alloc();
    }
  }
  ~PngPieceEncoder() override { deflateEnd(&stream_); }
  PngPieceEncoder(const PngPieceEncoder&) = delete;
  PngPieceEncoder& operator=(const PngPieceEncoder&) = delete;

  void Begin(std::uint8_t* out, std::size_t room, bool last) override {
    deflateReset(&stream_);
    chunk_ = out;
    last_ = last;
    std::memcpy(chunk_ + kChunkTypeAt, "IDAT", kChunkTypeBytes);
    stream_.next_out = chunk_ + kChunkDataAt;
    stream_.avail_out = static_cast<uInt>(room - kChunkFrame);
    raw_bytes_ = 0;
    staged_ = 0;
    check_ = adler32(0, nullptr, 0);
  }

  // Each line with its filter byte in front.
  void Add(const std::uint8_t* row, unsigned times) override {
    for (unsigned i = 0; i < times; ++i) {
      if (staged_ == stage_.size()) Deflate(Z_NO_FLUSH);
      stage_[staged_] = kFilterNone;
      std::memcpy(stage_.data() + staged_ + 1, row, line_bytes_ - 1);
      staged_ += line_bytes_;
    }
    raw_bytes_ += std::uint64_t{times} * line_bytes_;
  }

  EncodedPiece End() override {
    Deflate(last_ ? Z_FINISH : Z_FULL_FLUSH);
    const auto data_bytes = static_cast<std::size_t>(stream_.next_out - (chunk_ + kChunkDataAt));
    FrameChunk(chunk_, data_bytes);
    return EncodedPiece{kChunkFrame + data_bytes, raw_bytes_, static_cast<std::uint32_t>(check_)};
  }

 private:
  // Deflates the staged lines and empties the stage.
  void Deflate(int flush) {
    check_ = adler32(check_, stage_.data(), static_cast<uInt>(staged_));
    stream_.next_in = stage_.data();
    stream_.avail_in = static_cast<uInt>(staged_);
    staged_ = 0;
    const int result = deflate(&stream_, flush);
    // The room is zlib's bound, so a piece never fills it.
    if ((result != Z_OK && result != Z_STREAM_END) || stream_.avail_out == 0) {
      throw std::runtime_error("deflate failed");
    }
  }

  std::size_t line_bytes_;           // the filter byte and a scan line
  std::vector<std::uint8_t> stage_;  // whole lines
  std::size_t staged_ = 0;
  z_stream stream_{};
  std::uint8_t* chunk_ = nullptr;
  bool last_ = false;
  std::uint64_t raw_bytes_ = 0;
  uLong check_ = 0;
};

class PngBackEnd final : public PictureBackEnd {
 public:
  PngBackEnd(const PictureShape& shape, unsigned horizontal_dpi, unsigned vertical_dpi)
      : shape_(shape), horizontal_dpi_(horizontal_dpi), vertical_dpi_(vertical_dpi) {}

  std::vector<std::uint8_t> Head() const override {
    std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
    std::uint8_t header[kHeaderBytes] = {};
    PutBigEndian(header, static_cast<std::uint32_t>(shape_.Width()));
    PutBigEndian(header + 4, static_cast<std::uint32_t>(shape_.Height()));
    header[8] = kBitDepth;
    header[9] = kGreyscale;
    AppendChunk(out, "IHDR", header, sizeof header);
    std::uint8_t phys[kPhysBytes] = {};
    PutBigEndian(phys, PixelsPerMetre(horizontal_dpi_));
    PutBigEndian(phys + 4, PixelsPerMetre(vertical_dpi_));
    phys[8] = kPhysPerMetre;
    AppendChunk(out, "pHYs", phys, sizeof phys);
    AppendChunk(out, "IDAT", kZlibHeader, sizeof kZlibHeader);
    return out;
  }

  std::size_t MostPieceBytes(std::uint64_t rows) const override {
    const std::uint64_t raw = rows * (1 + shape_.ScaledRowBytes());
    return static_cast<std::size_t>(kChunkFrame + compressBound(static_cast<uLong>(raw)) + kFlushBytes);
  }

  // Text pictures compress to a small part of zlib's bound.
  std::uint64_t MostPictureBytes() const override { return 0; }

  std::unique_ptr<PieceEncoder> NewPieceEncoder() const override {
    return std::make_unique<PngPieceEncoder>(static_cast<std::size_t>(shape_.ScaledRowBytes()));
  }

  void Written(const EncodedPiece& piece) override {
    check_ = adler32_combine(check_, piece.check, static_cast<z_off_t>(piece.raw_bytes));
  }

  std::vector<std::uint8_t> Tail() const override {
    std::vector<std::uint8_t> out;
    std::uint8_t check[4];
    PutBigEndian(check, static_cast<std::uint32_t>(check_));
    AppendChunk(out, "IDAT", check, sizeof check);
    AppendChunk(out, "IEND", nullptr, 0);
    return out;
  }

 private:
  PictureShape shape_;
  unsigned horizontal_dpi_;
  unsigned vertical_dpi_;
  uLong check_ = adler32(0, nullptr, 0);
};

}  // namespace

std::unique_ptr<PictureBackEnd> MakePngBackEnd(const PictureShape& shape, unsigned horizontal_dpi,
                                               unsigned vertical_dpi) {
  return std::make_unique<PngBackEnd>(shape, horizontal_dpi, vertical_dpi);
}

}  // namespace pagima
