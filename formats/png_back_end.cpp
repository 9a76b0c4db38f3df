#include "formats/png_back_end.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "formats/png_deflate.h"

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
// The largest room reserved for a picture at once: the bound of the
// largest text's picture at scale 1 (32760 lines of 4096 bytes) is about
// 152 MB.
constexpr std::uint64_t kMostRoomWorthTaking = 256ull * 1024 * 1024;
// The Adler-32 of no bytes.
constexpr std::uint32_t kAdlerStart = 1;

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
  const std::uint32_t crc = libdeflate_crc32(0, chunk + kChunkTypeAt, kChunkTypeBytes + data_bytes);
  PutBigEndian(chunk + kChunkDataAt + data_bytes, crc);
}

void AppendChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t bytes) {
  const std::size_t at = out.size();
  out.resize(at + kChunkFrame + bytes);
  std::memcpy(out.data() + at + kChunkTypeAt, type, kChunkTypeBytes);
  if (bytes > 0) std::memcpy(out.data() + at + kChunkDataAt, data, bytes);
  FrameChunk(out.data() + at, bytes);
}

std::uint32_t PixelsPerMetre(unsigned dpi) { return static_cast<std::uint32_t>(std::lround(dpi / kMetresPerInch)); }

// Gathers a piece's lines, each with its filter byte in front, and
// deflates them (formats/png_deflate.h) a part of about kPartBytes at a
// time, so that a piece of any width and scale needs only that much room
// beside its stream; the line before each part is kept for its matches.
class PngPieceEncoder final : public PieceEncoder {
 public:
  explicit PngPieceEncoder(std::size_t row_bytes)
      : line_bytes_(1 + row_bytes), stage_(line_bytes_ + std::max(kPartBytes, line_bytes_)) {}

  void Begin(std::uint8_t* out, std::size_t room, bool last) override {
    chunk_ = out;
    room_ = room;
    last_ = last;
    history_ = 0;
    staged_ = 0;
    raw_bytes_ = 0;
    check_ = kAdlerStart;
    std::memcpy(chunk_ + kChunkTypeAt, "IDAT", kChunkTypeBytes);
    deflater_.emplace(line_bytes_, chunk_ + kChunkDataAt);
  }

  void Add(const std::uint8_t* row, unsigned times) override {
    for (unsigned i = 0; i < times; ++i) {
      if (history_ + staged_ + line_bytes_ > stage_.size()) Deflate();
      std::uint8_t* line = stage_.data() + history_ + staged_;
      line[0] = kFilterNone;
      std::memcpy(line + 1, row, line_bytes_ - 1);
      staged_ += line_bytes_;
    }
  }

  EncodedPiece End() override {
    Deflate();
    const std::size_t data_bytes = deflater_->End(last_);
    FrameChunk(chunk_, data_bytes);
    return EncodedPiece{kChunkFrame + data_bytes, raw_bytes_, check_};
  }

 private:
  static constexpr std::size_t kPartBytes = 64 * 1024;

  // Deflates the staged lines and keeps the last of them as the next
  // part's history.
  void Deflate() {
    if (staged_ == 0) return;
    // The room is the back-end's bound for the piece's lines, so a piece
    // never passes it.
    raw_bytes_ += staged_;
    if (kChunkFrame + MostDeflatedBytes(raw_bytes_) > room_) throw std::length_error("PNG piece past its room");
    const std::uint8_t* lines = stage_.data() + history_;
    deflater_->Add(lines, staged_, history_);
    check_ = libdeflate_adler32(check_, lines, staged_);
    std::memmove(stage_.data(), lines + staged_ - line_bytes_, line_bytes_);
    history_ = line_bytes_;
    staged_ = 0;
  }

  std::size_t line_bytes_;           // the filter byte and a scan line
  std::vector<std::uint8_t> stage_;  // the line before, then the lines staged
  std::size_t history_ = 0;
  std::size_t staged_ = 0;
  std::size_t raw_bytes_ = 0;  // the piece's lines deflated so far
  std::uint32_t check_ = kAdlerStart;
  std::optional<LineDeflater> deflater_;
  std::uint8_t* chunk_ = nullptr;
  std::size_t room_ = 0;
  bool last_ = false;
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
    return kChunkFrame + MostDeflatedBytes(static_cast<std::size_t>(raw));
  }

  // The deflate's bound for each line as a piece of its own, which no
  // cut into pieces passes: text pictures take a part of it, and the rest
  // is cut off at the picture's end. A bound past kMostRoomWorthTaking is
  // too loose to reserve: such a picture (wide lines at a large scale)
  // takes a small part of it, and the disk's room would be held meanwhile.
  std::uint64_t MostPictureBytes() const override {
    const std::uint64_t most = Head().size() + shape_.Height() * MostPieceBytes(1) + Tail().size();
    return most <= kMostRoomWorthTaking ? most : 0;
  }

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
  uLong check_ = kAdlerStart;
};

}  // namespace

std::unique_ptr<PictureBackEnd> MakePngBackEnd(const PictureShape& shape, unsigned horizontal_dpi,
                                               unsigned vertical_dpi) {
  return std::make_unique<PngBackEnd>(shape, horizontal_dpi, vertical_dpi);
}

}  // namespace pagima
