// The picture formats the converter writes, behind one interface: a picture
// is a head, then its scan lines in pieces of consecutive lines, then a
// tail. The pieces are encoded on several threads at once, each by its own
// PieceEncoder, and written in order; a back-end per format (PCX, PNG, PBM)
// says what each part holds.
//
// Scan lines reach the encoders as the converter draws them: one bit per
// pixel, bit 7 of a byte the leftmost, a set bit white paper and a clear
// bit black ink, already scaled (RowScaler), each with how many times it
// repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pcx_format.h"

namespace pagima {

enum class PictureFormat : std::uint8_t { kPcx, kPng, kPbm };

// The largest scale: each pixel drawn as 8 x 8.
inline constexpr unsigned kMostScale = 8;

// How a text becomes a picture: in which format, and how many pixels a
// side each pixel of the font becomes (1 to kMostScale).
struct ConversionOptions {
  PictureFormat format = PictureFormat::kPcx;
  unsigned scale = 1;
};

// The format's name for people ("PNG"), its file name extension with the
// dot, in lower case (".png"), and the format of a name ("png", "PNG" or
// ".png"; none for another).
std::string_view PictureFormatName(PictureFormat format);
std::string_view PictureExtension(PictureFormat format);
std::optional<PictureFormat> PictureFormatNamed(std::string_view name);

// A picture as the converter draws it, before scaling: `row_bytes` bytes
// (8 pixels each) a scan line and `rows` scan lines, each pixel to be
// drawn as scale x scale.
struct PictureShape {
  std::uint32_t row_bytes = 0;
  std::uint32_t rows = 0;
  unsigned scale = 1;

  std::uint64_t ScaledRowBytes() const { return std::uint64_t{row_bytes} * scale; }
  std::uint64_t Width() const { return ScaledRowBytes() * 8; }
  std::uint64_t Height() const { return std::uint64_t{rows} * scale; }
};

// Empty when `format` holds a picture of `shape`; otherwise why not, naming
// the format's limit ("a PCX picture is at most 65535 pixels a side; this
// one would be 98280 × 12"), in UTF-8.
std::string PictureLimitRefusal(PictureFormat format, const PictureShape& shape);

// What encoding one piece gave: its bytes, and for formats whose tail sums
// up the pieces, their share of it (the piece's raw bytes and their check).
struct EncodedPiece {
  std::size_t bytes = 0;
  std::uint64_t raw_bytes = 0;
  std::uint32_t check = 0;
};

// Encodes pieces one after the other, on one thread at a time.
class PieceEncoder {
 public:
  virtual ~PieceEncoder() = default;
  // Begins a piece into `out`, whose `room` bytes are at least the
  // back-end's MostPieceBytes of the scan lines to come; `last` for the
  // picture's last piece.
  virtual void Begin(std::uint8_t* out, std::size_t room, bool last) = 0;
  // Adds one scaled scan line, `times` times over.
  virtual void Add(const std::uint8_t* row, unsigned times) = 0;
  virtual EncodedPiece End() = 0;
};

// An encoder whose lines go into the piece one after the other, as they
// come: it keeps where the piece began and where the next line goes.
class InOrderPieceEncoder : public PieceEncoder {
 public:
  void Begin(std::uint8_t* out, std::size_t room, bool last) override {
    (void)room;
    (void)last;
    first_ = out;
    out_ = out;
  }
  EncodedPiece End() override { return EncodedPiece{static_cast<std::size_t>(out_ - first_)}; }

 protected:
  std::uint8_t* out_ = nullptr;  // where the next line goes

 private:
  std::uint8_t* first_ = nullptr;
};

class PictureBackEnd {
 public:
  virtual ~PictureBackEnd() = default;
  // The bytes before the first piece.
  virtual std::vector<std::uint8_t> Head() const = 0;
  // The most bytes a piece of `rows` scaled scan lines takes, with room
  // for what an encoder may write past its end.
  virtual std::size_t MostPieceBytes(std::uint64_t rows) const = 0;
  // The most bytes the whole picture can take (the room worth reserving in
  // its file), or 0 when that bound is too loose to be of use.
  virtual std::uint64_t MostPictureBytes() const = 0;
  // An encoder for one thread; any number may work at once.
  virtual std::unique_ptr<PieceEncoder> NewPieceEncoder() const = 0;
  // Piece after piece, in order, as each is written.
  virtual void Written(const EncodedPiece& piece) { (void)piece; }
  // The bytes after the last piece.
  virtual std::vector<std::uint8_t> Tail() const { return {}; }
};

// The back-end of `format` for a picture of `shape`, which the format
// holds (PictureLimitRefusal is empty). Its resolution is that of `pcx`, a
// header whose constant fields are filled (FillPcxHeaderConstants); a PCX
// picture takes that header with its size fields set.
std::unique_ptr<PictureBackEnd> MakePictureBackEnd(PictureFormat format, const PictureShape& shape,
                                                   const PcxFileHeader& pcx);

}  // namespace pagima
