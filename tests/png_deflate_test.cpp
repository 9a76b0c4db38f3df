// The PNG back-end's deflate encoder, read back by zlib's inflate: every
// table case inflates to its lines as one final piece, and cut into pieces
// of whole lines each piece inflates on its own (none refers to bytes
// before its start) and the pieces one after the other make one stream.
#include "formats/png_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/conversions.h"
#include "convert/glyph_table.h"
#include "doubles/fake_console.h"
#include "memory_files.h"

namespace pagima {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int16_t kDos866 = 1;
constexpr std::uint8_t kFilterNone = 0;
constexpr int kRawDeflateWindowBits = -15;
constexpr std::uint8_t kWhite = 0xFF;

// What zlib inflates of raw deflate `stream`, and whether the stream ended
// on its final block (`ended`) or stopped at a whole byte with nothing
// left to read and no fault.
struct Inflated {
  Bytes bytes;
  bool ended = false;
  bool sound = false;
};

Inflated Inflate(const Bytes& stream, std::size_t expected_bytes) {
  Inflated out;
  z_stream z{};
  if (inflateInit2(&z, kRawDeflateWindowBits) != Z_OK) return out;
  Bytes input = stream;
  out.bytes.resize(expected_bytes + 1);  // room for one byte too many
  z.next_in = input.data();
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.bytes.data();
  z.avail_out = static_cast<uInt>(out.bytes.size());
  const int result = inflate(&z, Z_SYNC_FLUSH);
  out.ended = result == Z_STREAM_END;
  out.sound = (result == Z_OK || result == Z_STREAM_END || (result == Z_BUF_ERROR && z.avail_out > 0)) &&
              z.avail_in == 0;
  out.bytes.resize(out.bytes.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

Bytes Deflated(const std::uint8_t* lines, std::size_t bytes, std::size_t line_bytes, bool last) {
  Bytes out(MostDeflatedBytes(bytes));
  out.resize(DeflateLines(lines, bytes, line_bytes, last, out.data()));
  return out;
}

// Lines, `line_bytes` each.
struct Lines {
  Bytes bytes;
  std::size_t line_bytes = 1;
};

struct DeflateCase {
  const char* name;
  Lines (*make)();          // made in the test, not as the tests are listed
  std::size_t piece_lines;  // when cut into pieces
};

// `rows` lines of `line_bytes`, each its filter byte and `row`'s bytes
// (shorter rows repeat to fill the line).
Bytes RowsOf(const Bytes& row, std::size_t line_bytes, std::size_t rows) {
  Bytes out;
  for (std::size_t r = 0; r < rows; ++r) {
    out.push_back(kFilterNone);
    for (std::size_t i = 1; i < line_bytes; ++i) out.push_back(row[(i - 1) % row.size()]);
  }
  return out;
}

Bytes RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes out(count);
  for (auto& b : out) b = static_cast<std::uint8_t>(byte(random));
  return out;
}

// Bytes of a few values, some much more common than others, never three
// alike in a row: literals whose own codes are far shorter than the fixed
// codes' 8 bits.
Bytes SkewedBytes(std::size_t count, unsigned seed) {
  constexpr std::uint8_t kValues[] = {0xFF, 0x81, 0xE7, 0x3C, 0x00};
  std::mt19937 random(seed);
  std::discrete_distribution<std::size_t> pick({16, 8, 4, 2, 1});
  Bytes out;
  while (out.size() < count) {
    const std::uint8_t b = kValues[pick(random)];
    const std::size_t n = out.size();
    if (n >= 2 && out[n - 1] == b && out[n - 2] == b) continue;
    out.push_back(b);
  }
  return out;
}

// Lines of skewed bytes, each the line above with every sixth byte changed
// (a different one each line): repeats of the line above of five bytes
// and short runs, the shortest matches, everywhere.
Lines ShortMatches() {
  constexpr std::size_t kLineBytes = 600;
  constexpr std::size_t kLines = 60;
  constexpr std::size_t kChangeEvery = 6;
  Bytes out = SkewedBytes(kLineBytes, 3);
  for (std::size_t y = 1; y < kLines; ++y) {
    for (std::size_t x = 0; x < kLineBytes; ++x) {
      const std::uint8_t above = out[(y - 1) * kLineBytes + x];
      out.push_back(x % kChangeEvery == y % kChangeEvery ? static_cast<std::uint8_t>(above ^ 0x5A) : above);
    }
  }
  return {out, kLineBytes};
}

// Lines one after the other of skewed bytes, random bytes and white, for
// which parts of a line each take their own codes, stored blocks and the
// fixed codes in turn.
Lines MixedLines() {
  constexpr std::size_t kLineBytes = 2000;
  Bytes out;
  for (unsigned i = 0; i < 3; ++i) {
    const Bytes skewed = SkewedBytes(kLineBytes, i);
    const Bytes random = RandomBytes(kLineBytes, i);
    out.insert(out.end(), skewed.begin(), skewed.end());
    out.insert(out.end(), random.begin(), random.end());
    out.insert(out.end(), kLineBytes, kWhite);
  }
  return {out, kLineBytes};
}

// Lines that repeat the line above: a random line, then white runs and
// the same random line again, over and over.
Lines RepeatedLines(std::size_t line_bytes) {
  const Bytes random = RandomBytes(line_bytes - 1, static_cast<unsigned>(line_bytes));
  Bytes out = RowsOf(random, line_bytes, 3);
  const Bytes white = RowsOf({kWhite}, line_bytes, 2);
  for (int i = 0; i < 2; ++i) {
    out.insert(out.end(), white.begin(), white.end());
    const Bytes again = RowsOf(random, line_bytes, 2);
    out.insert(out.end(), again.begin(), again.end());
  }
  return {out, line_bytes};
}

// The sample letter's scan lines as the PNG back-end deflates them: taken
// from its PBM picture, whose set bits are black, turned to a set bit
// white, and a filter byte before each line.
Lines RenderedLetterLines() {
  std::ifstream in(std::string(PAGIMA_SOURCE_DIR) + "/examples/pismo866.txt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  testing::MemoryFiles files;
  FakeConsole console;
  Platform platform;
  platform.files = &files;
  platform.console = &console;
  ProgramState state;
  FillPcxHeaderConstants(state.PcxHeader);
  LoadSharedGlyphs(state.GlyphTable);
  state.SourceName = "C:\\T.TXT";
  state.OutputName = "C:\\T.PBM";
  files.Put(state.SourceName, text);
  state.CodePage = kDos866;
  LoadGlyphsOfCodePage(state);
  SilentProgress silent;
  EXPECT_EQ(ConvertTextToPicture(platform, state, {PictureFormat::kPbm, 1}, silent).outcome,
            TextOutcome::kConverted);
  const Bytes& pbm = files.files.at(state.OutputName);
  const std::string head(pbm.begin(), pbm.end());
  std::size_t width = 0;
  std::size_t height = 0;
  int consumed = 0;
  EXPECT_EQ(std::sscanf(head.c_str(), "P4 %zu %zu%n", &width, &height, &consumed), 2);
  const std::size_t row_bytes = (width + 7) / 8;
  Lines out{{}, 1 + row_bytes};
  for (std::size_t y = 0; y < height; ++y) {
    out.bytes.push_back(kFilterNone);
    for (std::size_t x = 0; x < row_bytes; ++x) {
      out.bytes.push_back(static_cast<std::uint8_t>(~pbm[static_cast<std::size_t>(consumed) + 1 + y * row_bytes + x]));
    }
  }
  return out;
}

// A white run of `bytes` bytes in lines of `line_bytes`.
template <std::size_t bytes, std::size_t line_bytes>
Lines WhiteRun() {
  return {Bytes(bytes, kWhite), line_bytes};
}

template <std::size_t line_bytes>
Lines Repeated() {
  return RepeatedLines(line_bytes);
}

const DeflateCase kCases[] = {
    {"Empty", [] { return Lines{}; }, 1},
    {"OneByte", [] { return Lines{{kFilterNone}, 1}; }, 1},
    {"RunOf257", WhiteRun<257, 257>, 1},
    {"RunOf258", WhiteRun<258, 258>, 1},
    {"RunOf259", WhiteRun<259, 259>, 1},
    {"RunOf1000", WhiteRun<1000, 100>, 3},
    {"RepeatedLinesOf2", Repeated<2>, 4},
    {"RepeatedLinesOf9", Repeated<9>, 3},
    {"RepeatedLinesOf41", Repeated<41>, 2},
    {"RepeatedLinesOf4096", Repeated<4096>, 3},
    {"RepeatedLinesAtTheWindow", Repeated<32768>, 4},
    {"RepeatedLinesPastTheWindow", Repeated<32769>, 4},
    {"RandomBytes", [] { return Lines{RandomBytes(10000, 1), 100}; }, 7},
    {"RandomPastOneStoredBlock", [] { return Lines{RandomBytes(150000, 2), 50000}; }, 3},
    {"RenderedLetter", RenderedLetterLines, 16},
    {"SkewedLiterals", [] { return Lines{SkewedBytes(100000, 1), 1000}; }, 7},
    {"SkewedLiteralsInOneByteParts", [] { return Lines{SkewedBytes(300, 2), 1}; }, 1},
    {"ShortMatches", ShortMatches, 7},
    {"MixedLines", MixedLines, 1},
};

class PngDeflate : public ::testing::TestWithParam<DeflateCase> {};

TEST_P(PngDeflate, InflatesToItsLinesAsTheLastPiece) {
  const Lines c = GetParam().make();
  const Bytes stream = Deflated(c.bytes.data(), c.bytes.size(), c.line_bytes, true);
  const Inflated inflated = Inflate(stream, c.bytes.size());
  EXPECT_TRUE(inflated.ended);
  EXPECT_EQ(inflated.bytes, c.bytes);
}

TEST_P(PngDeflate, InflatesToItsLinesInPiecesAloneAndInTurn) {
  const Lines c = GetParam().make();
  const std::size_t piece_bytes = GetParam().piece_lines * c.line_bytes;
  Bytes stream;
  std::size_t at = 0;
  do {
    const std::size_t bytes = std::min(piece_bytes, c.bytes.size() - at);
    const bool last = at + bytes == c.bytes.size();
    const Bytes piece = Deflated(c.bytes.data() + at, bytes, c.line_bytes, last);
    const Inflated alone = Inflate(piece, bytes);
    EXPECT_TRUE(alone.sound) << "piece at " << at;
    EXPECT_EQ(alone.ended, last) << "piece at " << at;
    EXPECT_EQ(alone.bytes, Bytes(c.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 c.bytes.begin() + static_cast<std::ptrdiff_t>(at + bytes)))
        << "piece at " << at;
    stream.insert(stream.end(), piece.begin(), piece.end());
    at += bytes;
  } while (at < c.bytes.size());
  const Inflated whole = Inflate(stream, c.bytes.size());
  EXPECT_TRUE(whole.ended);
  EXPECT_EQ(whole.bytes, c.bytes);
}

// Added a few lines at a time, each part with the line before it, the
// lines still make one piece's stream.
TEST_P(PngDeflate, InflatesToItsLinesWhenAddedInParts) {
  const Lines c = GetParam().make();
  const std::size_t part_bytes = GetParam().piece_lines * c.line_bytes;
  Bytes stream(MostDeflatedBytes(c.bytes.size()));
  LineDeflater deflater(c.line_bytes, stream.data());
  for (std::size_t at = 0; at < c.bytes.size(); at += part_bytes) {
    const std::size_t history = at == 0 ? 0 : c.line_bytes;
    deflater.Add(c.bytes.data() + at, std::min(part_bytes, c.bytes.size() - at), history);
  }
  stream.resize(deflater.End(true));
  const Inflated inflated = Inflate(stream, c.bytes.size());
  EXPECT_TRUE(inflated.ended);
  EXPECT_EQ(inflated.bytes, c.bytes);
}

// Bytes with no run of three and no repeat a line of `line_bytes` back, all
// with the fixed codes' 8-bit literals.
Bytes WithoutMatches(std::size_t count) {
  constexpr std::size_t kStep = 37;
  constexpr std::size_t kBelowLongLiterals = 143;
  Bytes out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>((i * kStep + 11) % kBelowLongLiterals);
  return out;
}

// A run or a repeat of the line above put in at each place of a stretch
// with no match makes the stream shorter: a match found wherever it starts,
// whether it falls early or late in the stretches the encoder looks at.
TEST(PngDeflateMatches, EveryRunAndEveryRepeatOfTheLineAboveIsTaken) {
  constexpr std::size_t kBytes = 300;
  constexpr std::size_t kLineBytes = 100;
  constexpr std::size_t kMatchBytes = 12;
  const Bytes plain = WithoutMatches(kBytes);
  const std::size_t plain_size = Deflated(plain.data(), plain.size(), kLineBytes, true).size();
  for (std::size_t at = 1; at + kMatchBytes <= kBytes; ++at) {
    Bytes run = plain;
    std::fill_n(run.begin() + static_cast<std::ptrdiff_t>(at), kMatchBytes, run[at - 1]);
    EXPECT_LT(Deflated(run.data(), run.size(), kLineBytes, true).size(), plain_size) << "a run at " << at;
    if (at < kLineBytes) continue;
    Bytes repeat = plain;
    std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(at - kLineBytes), kMatchBytes,
                repeat.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_LT(Deflated(repeat.data(), repeat.size(), kLineBytes, true).size(), plain_size) << "a repeat at " << at;
  }
}

// Each part takes the fewest bits of its own codes, the fixed codes and
// stored blocks: skewed literals in far fewer bits than the fixed codes'
// 8, random bytes no larger than stored blocks' bytes and lengths, and
// parts of one byte between long parts as one literal each in the fixed
// codes, still inflating to their bytes.
TEST(PngDeflateBlocks, EachPartTakesItsCheapestBlock) {
  constexpr std::size_t kBytes = 60000;
  const Bytes skewed = SkewedBytes(kBytes, 5);
  EXPECT_LT(Deflated(skewed.data(), kBytes, kBytes, true).size(), kBytes / 3) << "own codes";

  constexpr std::size_t kStoredBlockBytes = 0xFFFF;
  constexpr std::size_t kStoredFrame = 5;  // a header byte, the lengths
  constexpr std::size_t kFinalBlockBytes = 2;
  const Bytes random = RandomBytes(3 * kBytes, 6);
  const std::size_t blocks = (random.size() + kStoredBlockBytes - 1) / kStoredBlockBytes;
  EXPECT_LE(Deflated(random.data(), random.size(), kBytes, true).size(),
            random.size() + kStoredFrame * blocks + kFinalBlockBytes)
      << "stored";

  // Long parts of each kind with parts of one byte between them, the line
  // before each part (a byte long) its history.
  const Bytes white(kBytes, kWhite);
  std::vector<const Bytes*> parts;
  for (const Bytes* long_part : {&skewed, &random, &white, &skewed}) {
    parts.push_back(long_part);
    parts.push_back(&white);
  }
  Bytes all;
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t size = i % 2 == 0 ? parts[i]->size() : 1;
    all.insert(all.end(), parts[i]->begin(), parts[i]->begin() + static_cast<std::ptrdiff_t>(size));
    sizes.push_back(size);
  }
  Bytes stream(MostDeflatedBytes(all.size()));
  LineDeflater deflater(1, stream.data());
  std::size_t at = 0;
  for (const std::size_t size : sizes) {
    deflater.Add(all.data() + at, size, at == 0 ? 0 : 1);
    at += size;
  }
  stream.resize(deflater.End(true));
  const Inflated inflated = Inflate(stream, all.size());
  EXPECT_TRUE(inflated.ended);
  EXPECT_EQ(inflated.bytes, all);
}

// A stretch of literals longer than a token of the parse counts (four
// million and more) still comes out whole, in the part's own codes.
TEST(PngDeflateBlocks, AStretchPastWhatATokenCounts) {
  constexpr std::size_t kBytes = 4600000;
  const Bytes skewed = SkewedBytes(kBytes, 7);
  const Bytes stream = Deflated(skewed.data(), kBytes, 1, true);
  EXPECT_LT(stream.size(), kBytes / 3);
  const Inflated inflated = Inflate(stream, kBytes);
  EXPECT_TRUE(inflated.ended);
  EXPECT_TRUE(inflated.bytes == skewed);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PngDeflate, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DeflateCase>& named) { return named.param.name; });

}  // namespace
}  // namespace pagima
