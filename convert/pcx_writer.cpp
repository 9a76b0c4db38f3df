#include "convert/pcx_writer.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "convert/dos_file.h"
#include "convert/line_source.h"
#include "convert/text_band.h"
#include "formats/pcx_encode.h"
#include "formats/row_scale.h"
#include "platform/helper_threads.h"
#include "platform/processors.h"

namespace pagima {

namespace {

// The bands of a picture are drawn and encoded on helper threads, a few
// text lines to a piece, while this thread hands the pieces out and writes
// those done, in order. The helpers read their pieces' text where the file
// service reads at an offset from several threads (HostFiles::ReadAt);
// every other call of the service comes from this thread, in the order of
// a single thread. A piece holds about this many bytes of scan lines and
// goes out in one write: the file system's cost per byte falls with the
// size of a write, and the wake-ups between threads with the pieces.
// A PNG picture is encoded on every processor, each with two places, so
// its pieces are half as large; the same for any number of processors,
// since the pieces are where the picture's deflate stream is cut.
constexpr std::size_t kPieceScanBytes = 512 * 1024;
constexpr std::size_t kPngPieceScanBytes = kPieceScanBytes / 2;
// Threads beside the caller's that the writing thread keeps up with, by
// the encoder the processor runs and by the text's cells. Measured on the
// largest text: with AVX-512 one helper left the writing thread waiting
// for pieces a quarter of the time on a quiet machine, and a second took
// that off (whole process 52 to 42 ms, the same processor time) where a
// third took off nothing; with AVX2 a third helper took off nothing; the
// plain encoder would use more than six, but more places than those six
// need would pass the memory the converter allows itself.
// A UTF-8 piece is decoded too, which costs about what drawing and
// encoding it cost with AVX-512: one helper more (measured with AVX-512).
struct HelpersOfEncoder {
  ScanLineEncoder encoder;
  unsigned dos_helpers;
  unsigned utf8_helpers;
};
constexpr HelpersOfEncoder kHelpersOfEncoder[] = {
    {ScanLineEncoder::kAvx512, 2, 3},
    {ScanLineEncoder::kAvx2, 2, 3},
    {ScanLineEncoder::kPlain, 6, 6},
};

unsigned HelpersFor(ScanLineEncoder encoder, std::int16_t code_page) {
  for (const HelpersOfEncoder& row : kHelpersOfEncoder) {
    if (row.encoder == encoder) return code_page == kUtf8CodePage ? row.utf8_helpers : row.dos_helpers;
  }
  return 1;
}

// Threads beside the caller's for a picture in `format`. Deflating costs
// far more than the writes: a PNG picture takes every processor there is.
unsigned HelpersFor(PictureFormat format, std::int16_t code_page) {
  if (format == PictureFormat::kPng) return UsableProcessors() - 1;
  return HelpersFor(ChosenEncoder(), code_page);
}
// Pieces in the ring for each thread that encodes: each place keeps its
// piece's text and encoding, so the places bound the memory.
constexpr std::size_t kPlacesPerThread = 2;

// A few text lines of the picture, drawn and encoded as one piece. Its
// text comes either as the bytes of its lines, read by this thread or by
// the thread that encodes it and split into lines by the latter, or
// already as lines.
struct Piece {
  Piece(const BandGlyphs& glyphs, std::size_t width, std::size_t lines_per_piece, std::size_t most_text,
        std::size_t most_encoded)
      : lines(lines_per_piece),
        text(new unsigned char[most_text]),
        encoded(new std::uint8_t[most_encoded]) {
    for (std::string& line : lines) line.reserve(width * glyphs.CellBytes());
  }

  std::vector<std::string> lines;  // kept to the picture's width
  std::size_t count = 0;           // lines in use
  // The bytes of the lines, when `split` is still to come; read from
  // `unread` by the thread that encodes the piece, where it is set.
  std::unique_ptr<unsigned char[]> text;
  std::size_t text_size = 0;
  std::optional<TextBytes> unread;
  bool text_start = false;  // the bytes begin the text
  bool split = true;        // `lines` hold the piece's lines
  bool agrees = true;       // its lines agree with the measurement
  std::exception_ptr failure;  // what reading its bytes threw
  bool last = false;  // the picture's last piece
  // Made by the thread that first draws in this place, so that the
  // writing thread does not wait for its memory.
  std::optional<TextBand> band;
  std::optional<RowScaler> scaler;
  std::unique_ptr<PieceEncoder> encoder;
  // Left uninitialised: only the pages an encoding reaches are touched.
  std::unique_ptr<std::uint8_t[]> encoded;
  EncodedPiece code;
};

// Reads the piece's `count` lines from `reader`, kept to `width` cells;
// false when one is missing or longer.
bool ReadPieceLines(LineSource& reader, Piece& piece, std::size_t width) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < piece.count; ++i) {
    if (!reader.ReadLine(piece.lines[i], width, length) || length > width) return false;
  }
  return true;
}

// The pieces of a picture pass through a ring: this thread fills the free
// places with their text (or where to read it), helper threads draw and
// encode them in turn, and this thread writes them in order as they are
// done.
class PieceRing {
 public:
  PieceRing(std::int16_t code_page, const BandGlyphs& glyphs, std::size_t width, std::size_t lines_per_piece,
            std::size_t places, unsigned helpers, const PictureBackEnd& back_end, unsigned scale)
      : code_page_(code_page),
        glyphs_(glyphs),
        rows_(glyphs.Rows()),
        width_(width),
        scale_(scale),
        back_end_(back_end),
        most_text_(lines_per_piece * (MostTextBytesPerCell(code_page) * width + kMostLineEndBytes) + kMostLeadBytes),
        most_encoded_(back_end.MostPieceBytes(std::uint64_t{lines_per_piece} * static_cast<std::uint64_t>(rows_) * scale)),
        pieces_(MakePieces(glyphs, width, lines_per_piece, places, most_text_, most_encoded_)),
        stream_(helpers, places, [this](std::size_t n, unsigned) { Encode(At(n)); }) {}
  PieceRing(const PieceRing&) = delete;
  PieceRing& operator=(const PieceRing&) = delete;

  std::size_t Places() const { return pieces_.size(); }
  // The most bytes of text a piece takes in; longer ones come as lines.
  std::size_t MostText() const { return most_text_; }

  // The place of piece `n`: free to be filled once piece n - Places() is
  // written.
  Piece& At(std::size_t n) { return pieces_[stream_.PlaceOf(n)]; }

  // Piece `n` (the next after those handed over before) is filled.
  void HandOver() { stream_.HandOver(); }

  // Waits until piece `n` is encoded; when no helper has taken it yet this
  // thread encodes it.
  Piece& Encoded(std::size_t n) {
    stream_.Collect(n);
    Piece& piece = At(n);
    if (piece.failure) std::rethrow_exception(piece.failure);
    return piece;
  }

 private:
  static std::vector<Piece> MakePieces(const BandGlyphs& glyphs, std::size_t width, std::size_t lines_per_piece,
                                       std::size_t places, std::size_t most_text, std::size_t most_encoded) {
    std::vector<Piece> pieces;
    pieces.reserve(places);
    for (std::size_t i = 0; i < places; ++i) {
      pieces.emplace_back(glyphs, width, lines_per_piece, most_text, most_encoded);
    }
    return pieces;
  }

  // Splits the piece's bytes into its lines: exactly `count` of them, none
  // longer than the picture, and nothing after them.
  void Split(Piece& piece) {
    const std::unique_ptr<LineSource> reader =
        OpenLineSource(code_page_, TextBytes::Memory(piece.text.get(), piece.text_size), piece.text_start);
    piece.agrees = ReadPieceLines(*reader, piece, width_) && NoLineLeft(*reader);
  }

  // Failures are kept with the piece and passed on by Encoded, on the
  // writing thread. Bytes still unread are read all, or the text has
  // changed.
  void Encode(Piece& piece) {
    try {
      if (piece.unread) piece.agrees = ReadExactly(*piece.unread, piece.text.get(), piece.text_size);
      if (piece.agrees && !piece.split) Split(piece);
      if (piece.agrees) Draw(piece);
    } catch (...) {
      piece.failure = std::current_exception();
    }
  }

  // Draws the piece's lines and hands their scan lines, scaled, to the
  // format's encoder.
  void Draw(Piece& piece) {
    if (!piece.band) piece.band.emplace(glyphs_, width_);
    if (!piece.scaler) piece.scaler.emplace(width_, scale_);
    if (!piece.encoder) piece.encoder = back_end_.NewPieceEncoder();
    piece.encoder->Begin(piece.encoded.get(), most_encoded_, piece.last);
    for (std::size_t i = 0; i < piece.count; ++i) {
      piece.band->Draw(piece.lines[i]);
      for (int r = 0; r < rows_; ++r) piece.encoder->Add(piece.scaler->Scale(piece.band->Row(r)), scale_);
    }
    piece.code = piece.encoder->End();
  }

  std::int16_t code_page_;
  const BandGlyphs& glyphs_;
  int rows_;
  std::size_t width_;
  unsigned scale_;
  const PictureBackEnd& back_end_;
  std::size_t most_text_;
  std::size_t most_encoded_;
  std::vector<Piece> pieces_;
  // Last: its helpers end before the pieces go.
  OrderedStream stream_;
};

// How this thread takes the text for the pieces. Where the measurement
// says where each line ends, a piece's lines are read as bytes in one go
// and split by the thread that encodes them; where the file service reads
// at an offset from several threads, that thread reads them too, and this
// one reads nothing. A piece longer than its place holds (NUL bytes a DOS
// text drops) is read as lines here. Without the ends the whole text is
// read as lines here.
class TextReading {
 public:
  TextReading(const ConversionJob& job, const TextMeasurement& text, DosFile& source)
      : code_page_(job.CodePage),
        width_(static_cast<std::size_t>(text.MaxLineLength)),
        source_(source),
        ends_(text.SourceLineEnds.size() == static_cast<std::size_t>(text.LineCount) ? &text.SourceLineEnds
                                                                                    : nullptr),
        read_at_(ends_ != nullptr && source.ReadsAt()) {
    if (ends_ == nullptr) lines_ = OpenLineSource(code_page_, source_);
  }

  // Fills `piece` with its `count` lines from line `first` on. False when
  // the text no longer agrees with its measurement.
  bool Take(Piece& piece, std::size_t first, std::size_t most_text) {
    piece.agrees = true;
    piece.failure = nullptr;
    piece.unread.reset();
    piece.split = true;
    if (ends_ == nullptr) return ReadPieceLines(*lines_, piece, width_);
    const std::uint64_t begin = first == 0 ? 0 : (*ends_)[first - 1];
    const std::uint64_t size = (*ends_)[first + piece.count - 1] - begin;
    piece.text_start = first == 0;
    const TextBytes bytes = read_at_ ? TextBytes::FileAt(source_, begin, size) : TextBytes::FilePart(source_, size);
    if (size > most_text) {
      const std::unique_ptr<LineSource> reader = OpenLineSource(code_page_, bytes, piece.text_start);
      return ReadPieceLines(*reader, piece, width_) && NoLineLeft(*reader) && reader->Consumed() == size;
    }
    piece.split = false;
    piece.text_size = static_cast<std::size_t>(size);
    if (read_at_) {
      piece.unread = bytes;
      return true;
    }
    return ReadExactly(bytes, piece.text.get(), piece.text_size);
  }

  // Nothing of the text is left for another line.
  bool AtEnd() {
    if (ends_ == nullptr) return NoLineLeft(*lines_);
    const TextBytes after = read_at_ ? TextBytes::FileAt(source_, ends_->back()) : TextBytes::WholeFile(source_);
    return NoLineLeft(*OpenLineSource(code_page_, after, false));
  }

 private:
  std::int16_t code_page_;
  std::size_t width_;
  DosFile& source_;
  const std::vector<std::uint64_t>* ends_;  // null when not measured here
  bool read_at_;                            // the helpers read the pieces' bytes
  std::unique_ptr<LineSource> lines_;       // the reader of the whole text without them
};

}  // namespace

PictureShape MeasuredShape(const ConversionJob& job, const TextMeasurement& measured, unsigned scale) {
  return PictureShape{static_cast<std::uint32_t>(measured.MaxLineLength),
                      static_cast<std::uint32_t>(job.GlyphHeight * measured.LineCount), scale};
}

bool WritePicture(Platform& platform, const ConversionJob& job, const TextMeasurement& measured, DosFile& output,
                  ConversionProgress& progress) {
  DosFileOutput picture(output);
  return WritePicture(platform, job, measured, ConversionOptions{}, picture, progress);
}

bool WritePicture(Platform& platform, const ConversionJob& job, const TextMeasurement& measured,
                  const ConversionOptions& options, PictureOutput& output, ConversionProgress& progress) {
  const auto width = static_cast<std::size_t>(measured.MaxLineLength);
  const int rows = job.GlyphHeight;
  const auto line_count = static_cast<std::size_t>(measured.LineCount);
  const unsigned scale = options.scale;
  const std::unique_ptr<PictureBackEnd> back_end =
      MakePictureBackEnd(options.format, MeasuredShape(job, measured, scale), job.PcxHeader);

  DosFile source = DosFile::OpenForReading(*platform.files, job.SourceName);
  const BandGlyphs glyphs = LineSourceGlyphs(job.CodePage, job.GlyphTable, rows);

  // A piece holds about the same bytes of scan lines at any scale.
  const std::size_t band_bytes = std::max<std::size_t>(width * static_cast<std::size_t>(rows) * scale * scale, 1);
  const std::size_t piece_scan_bytes = options.format == PictureFormat::kPng ? kPngPieceScanBytes : kPieceScanBytes;
  const std::size_t lines_per_piece = std::clamp<std::size_t>(piece_scan_bytes / band_bytes, 1, line_count);
  const std::size_t piece_count = (line_count + lines_per_piece - 1) / lines_per_piece;
  const unsigned helpers = static_cast<unsigned>(std::min<std::size_t>(
      {UsableProcessors() - 1, HelpersFor(options.format, job.CodePage), piece_count - 1}));
  PieceRing ring(job.CodePage, glyphs, width, lines_per_piece,
                 std::min<std::size_t>(kPlacesPerThread * (helpers + 1), piece_count), helpers, *back_end, scale);
  TextReading text(job, measured, source);

  std::size_t read = 0;
  std::size_t filled = 0;
  // The text is read ahead as far as there are free places before piece n.
  const auto read_ahead = [&](std::size_t n) {
    for (; filled < piece_count && filled < n + ring.Places(); ++filled) {
      Piece& piece = ring.At(filled);
      piece.count = std::min(lines_per_piece, line_count - read);
      piece.last = filled + 1 == piece_count;
      if (!text.Take(piece, read, ring.MostText())) return false;
      read += piece.count;
      ring.HandOver();
    }
    return true;
  };
  // The first pieces are drawn while the picture's file is made ready.
  if (!read_ahead(0)) return false;
  const std::vector<std::uint8_t> head = back_end->Head();
  output.Write(head.data(), head.size());
  // The room for the largest picture these lines can give is taken at
  // once, so the file system need not find it write by write; what the
  // picture does not use is cut off at its end.
  const std::uint64_t most = back_end->MostPictureBytes();
  const bool reserved = most > 0 && output.Reserve(most);

  for (std::size_t n = 0; n < piece_count; ++n) {
    if (!read_ahead(n)) return false;
    const Piece& piece = ring.Encoded(n);
    if (!piece.agrees) return false;
    output.Write(piece.encoded.get(), piece.code.bytes);
    back_end->Written(piece.code);
    // The last figure waits until the picture is in place.
    const std::size_t shown = std::min((n + 1) * lines_per_piece, line_count - 1);
    for (std::size_t e = n * lines_per_piece + 1; e <= shown; ++e) {
      progress.LineDrawn(static_cast<int>(e), measured.LineCount);
    }
  }
  const std::vector<std::uint8_t> tail = back_end->Tail();
  if (!tail.empty()) output.Write(tail.data(), tail.size());
  if (reserved) output.CutHere();
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  source.Stamp(date, time);
  if (!text.AtEnd() || source.Length() != measured.SourceLength || date != measured.SourceDate ||
      time != measured.SourceTime) {
    return false;
  }
  // The DOS time moves in steps of two seconds; the host's stamp sees a
  // rewrite within one, and a file put in the text's place.
  HostFileStamp stamp;
  if (measured.SourceHostStampKnown && (!source.HostStamp(stamp) || stamp != measured.SourceHostStamp)) return false;
  output.Commit();
  source.Close();
  progress.LineDrawn(measured.LineCount, measured.LineCount);
  return true;
}

int ProgressPercent(int line, int count) {
  const long long scaled = static_cast<long long>(line) * 100;
  long long percent = scaled / count;
  const long long twice_rest = 2 * (scaled % count);
  if (twice_rest > count || (twice_rest == count && percent % 2 != 0)) ++percent;
  return static_cast<int>(percent);
}

std::string ProgressText(int percent) {
  std::string text(1, ' ');  // the sign position
  text += std::to_string(percent);
  text += '%';
  return text;
}

}  // namespace pagima
