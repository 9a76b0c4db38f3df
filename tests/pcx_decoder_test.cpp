#include "platform/imaging/pcx_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "pcx_fixtures.h"
#include "platform/imaging/imaging_kit.h"

namespace pagima {
namespace {

using testing::Bytes;
using testing::PcxFixture;

// Colours that are plainly light or plainly dark, all different, so that a
// wrong index or plane shows as a wrong pixel.
Rgb LightColour(int i) {
  return {static_cast<std::uint8_t>(200 + i % 40), static_cast<std::uint8_t>(210 + i % 30),
          static_cast<std::uint8_t>(190 + i % 50)};
}
Rgb DarkColour(int i) {
  return {static_cast<std::uint8_t>(10 + i % 40), static_cast<std::uint8_t>(20 + i % 30),
          static_cast<std::uint8_t>(30 + i % 50)};
}
// Which palette entries the scrambled palettes make light.
bool LightEntry(int i) { return ((i * 37 + 11) / 7) % 2 == 0; }
Rgb ScrambledColour(int i) { return LightEntry(i) ? LightColour(i) : DarkColour(i); }

// How a person sees an RGB colour on a two-colour screen.
bool SeenLight(const Rgb& c) { return 299 * c.red + 587 * c.green + 114 * c.blue >= 128 * 1000; }

int Pattern(int x, int y, int colours) { return (x * 7 + y * 13 + x * y) % colours; }

struct Golden {
  std::string name;
  std::function<PcxFixture()> make;
  std::function<bool(int, int)> light;  // the pixel the fixture is made to show
  // What netpbm shows where it reads the file otherwise than we do; empty
  // when it shows `light`.
  std::function<bool(int, int)> netpbm_light = {};
};

PcxFixture TwoColour(int width, int height, Rgb zero, Rgb one, const std::function<int(int, int)>& index,
                     int bytes_per_line = 0) {
  PcxFixture f;
  f.width = width;
  f.height = height;
  f.bytes_per_line = bytes_per_line;
  f.header_palette[0] = zero;
  f.header_palette[1] = one;
  testing::SetIndices(f, index);
  return f;
}

PcxFixture Paletted(int bits, int planes, int width, int height) {
  PcxFixture f;
  f.width = width;
  f.height = height;
  f.bits = bits;
  f.planes = planes;
  for (int i = 0; i < 16; ++i) f.header_palette[static_cast<std::size_t>(i)] = ScrambledColour(i);
  const int colours = 1 << (bits * planes);
  testing::SetIndices(f, [colours](int x, int y) { return Pattern(x, y, colours); });
  return f;
}

// 33 x 10 in 256 colours, the palette after the picture.
PcxFixture LongPalette() {
  PcxFixture f;
  f.width = 33;
  f.height = 10;
  f.bits = 8;
  for (int i = 0; i < 256; ++i) f.long_palette.push_back(ScrambledColour(i));
  testing::SetIndices(f, [](int x, int y) { return Pattern(x, y, 256); });
  return f;
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

int Checks(int x, int y) { return (x / 3 + y) % 2; }
// Whole rows alike, so that runs run on from one scan line into the next.
int Bands(int, int y) { return (y / 3) % 2; }

const std::vector<Golden>& Goldens() {
  static const std::vector<Golden> goldens = {
      {"OneBitOddBytesPerLine",
       [] { return TwoColour(24, 7, kBlack, kWhite, Checks, 3); },
       [](int x, int y) { return Checks(x, y) == 1; }},
      {"OneBitWidthInsideAByte", [] { return TwoColour(21, 5, kBlack, kWhite, Checks); },
       [](int x, int y) { return Checks(x, y) == 1; }},
      {"OneBitEntryZeroWhite", [] { return TwoColour(21, 5, kWhite, kBlack, Checks); },
       [](int x, int y) { return Checks(x, y) == 0; }},
      {"OneBitEmptyPalette", [] { return TwoColour(16, 4, kBlack, kBlack, Checks); },
       [](int x, int y) { return Checks(x, y) == 1; }},
      {"OneBitRunsCrossLines",
       [] {
         PcxFixture f = TwoColour(200, 9, kBlack, kWhite, Bands, 25);
         f.runs_cross_lines = true;
         return f;
       },
       [](int x, int y) { return Bands(x, y) == 1; }},
      {"OneBitPaddedRunsCrossLines",
       [] {
         PcxFixture f = TwoColour(203, 9, kBlack, kWhite, Bands);
         f.runs_cross_lines = true;
         return f;
       },
       [](int x, int y) { return Bands(x, y) == 1; }},
      {"OneBitVersionZero",
       [] {
         PcxFixture f = TwoColour(13, 3, kBlack, kWhite, Checks);
         f.version = 0;
         return f;
       },
       [](int x, int y) { return Checks(x, y) == 1; }},
      {"OneBitOffsetOrigin",
       [] {
         PcxFixture f = TwoColour(17, 6, kBlack, kWhite, Checks);
         f.x_min = 100;
         f.y_min = 40;
         return f;
       },
       [](int x, int y) { return Checks(x, y) == 1; }},
      {"OneBitTwoPlanes", [] { return Paletted(1, 2, 19, 6); }, [](int x, int y) { return LightEntry(Pattern(x, y, 4)); }},
      {"OneBitThreePlanes", [] { return Paletted(1, 3, 19, 6); }, [](int x, int y) { return LightEntry(Pattern(x, y, 8)); }},
      {"SixteenColoursInFourPlanes", [] { return Paletted(1, 4, 27, 9); },
       [](int x, int y) { return LightEntry(Pattern(x, y, 16)); }},
      {"SixteenColoursVersionTwo",
       [] {
         PcxFixture f = Paletted(1, 4, 27, 9);
         f.version = 2;
         return f;
       },
       [](int x, int y) { return LightEntry(Pattern(x, y, 16)); }},
      {"SixteenColoursEmptyPalette",
       [] {
         PcxFixture f = Paletted(1, 4, 27, 9);
         f.version = 3;
         f.header_palette = {};
         return f;
       },
       // The standard colours that are light: light grey, light green, light
       // cyan, light red, light magenta, yellow, white.
       [](int x, int y) {
         const int index = Pattern(x, y, 16);
         return index == 7 || index >= 10;
       },
       // netpbm fills an empty palette with colours of its own, which are the
       // standard ones but for entry 1 (white) and entry 6 (a light olive).
       [](int x, int y) {
         const int index = Pattern(x, y, 16);
         return index == 1 || index == 6 || index == 7 || index >= 10;
       }},
      {"FourBitsPerPixel", [] { return Paletted(4, 1, 23, 8); }, [](int x, int y) { return LightEntry(Pattern(x, y, 16)); }},
      {"TwoBitsPerPixel", [] { return Paletted(2, 1, 23, 8); }, [](int x, int y) { return LightEntry(Pattern(x, y, 4)); }},
      {"TwoFiftySixColours", LongPalette, [](int x, int y) { return LightEntry(Pattern(x, y, 256)); }},
      {"TrueColour",
       [] {
         PcxFixture f;
         f.width = 31;
         f.height = 7;
         f.bits = 8;
         f.planes = 3;
         testing::SetColours(f, [](int x, int y) { return ScrambledColour(Pattern(x, y, 97)); });
         return f;
       },
       [](int x, int y) { return LightEntry(Pattern(x, y, 97)); }},
  };
  return goldens;
}

void PrintTo(const Golden& golden, std::ostream* os) { *os << golden.name; }

class GoldenPicture : public ::testing::TestWithParam<Golden> {};

// Read through work buffers of these sizes, so that a run's two bytes and
// the runs themselves fall on every side of a refill.
constexpr std::size_t kWorkSizes[] = {1, 2, 7, 2048};
// Chunks of the data when it is decoded in windows.
constexpr std::size_t kChunkSizes[] = {1, 7, 64, 1000};

void ExpectShows(const std::vector<std::uint8_t>& picture, const PcxFixture& fixture,
                 const std::function<bool(int, int)>& light) {
  const std::size_t stride = MonoStride(fixture.width);
  for (int y = 0; y < fixture.height; ++y) {
    for (int x = 0; x < static_cast<int>(stride * 8); ++x) {
      const bool expected = x < fixture.width && light(x, y);
      ASSERT_EQ(testing::PackedLight(picture.data(), stride, x, y), expected) << "pixel " << x << ", " << y;
    }
  }
}

TEST_P(GoldenPicture, DecodesToThePixelsItWasMadeWith) {
  const PcxFixture fixture = GetParam().make();
  const Bytes file = testing::EncodePcx(fixture);
  const std::size_t stride = MonoStride(fixture.width);
  for (const std::size_t work_size : kWorkSizes) {
    SCOPED_TRACE("work buffer of " + std::to_string(work_size));
    MemoryPcxInput input(file);
    std::vector<std::uint8_t> work(work_size);
    // Bytes the decoder must write, set to a value it never leaves.
    std::vector<std::uint8_t> picture(stride * static_cast<std::size_t>(fixture.height), 0x5A);
    ASSERT_EQ(DecodePcx(input, work.data(), work.size(), picture.data(), fixture.width, fixture.height), 0);
    ExpectShows(picture, fixture, GetParam().light);
  }
  // And in windows, of chunks that cut the codes everywhere; pictures the
  // windows are not for decode in order all the same.
  for (const std::size_t chunk : kChunkSizes) {
    SCOPED_TRACE("windows of chunks of " + std::to_string(chunk));
    MemoryPcxInput input(file);
    std::vector<std::uint8_t> work(kWorkSizes[0]);
    std::vector<std::uint8_t> picture(stride * static_cast<std::size_t>(fixture.height), 0x5A);
    ASSERT_EQ(DecodePcx(input, work.data(), work.size(), picture.data(), fixture.width, fixture.height, {3, 0, chunk}), 0);
    ExpectShows(picture, fixture, GetParam().light);
  }
}

TEST_P(GoldenPicture, NetpbmSeesTheSamePixels) {
  const auto& light = GetParam().netpbm_light ? GetParam().netpbm_light : GetParam().light;
  const PcxFixture fixture = GetParam().make();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("pagima-golden-" + std::to_string(::getpid()) + "-" + GetParam().name + ".pcx"))
                               .string();
  testing::WriteBytes(path, testing::EncodePcx(fixture));
  const testing::PpmPicture ppm = testing::PcxToPpm(path);
  std::filesystem::remove(path);
  std::filesystem::remove(path + ".ppm");
  ASSERT_EQ(ppm.error, "");
  ASSERT_EQ(ppm.width, fixture.width);
  ASSERT_EQ(ppm.height, fixture.height);
  for (int y = 0; y < fixture.height; ++y) {
    for (int x = 0; x < fixture.width; ++x) {
      ASSERT_EQ(SeenLight(ppm.at(x, y)), light(x, y)) << "pixel " << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, GoldenPicture, ::testing::ValuesIn(Goldens()),
                         [](const ::testing::TestParamInfo<Golden>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace pagima

namespace pagima {
namespace {

struct Broken {
  std::string name;
  std::function<Bytes()> make;
  std::int16_t error;
  // The buffer it is loaded into: the sound file's size.
  int width = 24;
  int height = 7;
};

void PrintTo(const Broken& broken, std::ostream* os) { *os << broken.name; }

// The sound files the broken ones are made from: 24 x 7 in one bit, and
// 33 x 10 in 256 colours.
Bytes GoodOneBit() { return testing::EncodePcx(TwoColour(24, 7, kBlack, kWhite, Checks)); }
Bytes GoodLongPalette() { return testing::EncodePcx(LongPalette()); }

// `good` with byte `offset` set to `value`.
Bytes WithByte(Bytes good, std::size_t offset, std::uint8_t value) {
  good[offset] = value;
  return good;
}
Bytes WithWord(Bytes good, std::size_t offset, std::uint16_t value) {
  good[offset] = static_cast<std::uint8_t>(value & 0xFF);
  good[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  return good;
}
Bytes Cut(Bytes good, std::size_t length) {
  good.resize(length);
  return good;
}

const std::vector<Broken>& BrokenFiles() {
  using namespace imaging_error;
  static const std::vector<Broken> broken = {
      {"Empty", [] { return Bytes{}; }, kNotPcx},
      {"ShorterThanAHeader", [] { return Cut(GoodOneBit(), 127); }, kNotPcx},
      {"FirstByteNotTen", [] { return WithByte(GoodOneBit(), 0, 11); }, kNotPcx},
      {"VersionSix", [] { return WithByte(GoodOneBit(), 1, 6); }, kUnknownVersion},
      {"VersionOne", [] { return WithByte(GoodOneBit(), 1, 1); }, kUnknownVersion},
      {"NotRunLength", [] { return WithByte(GoodOneBit(), 2, 0); }, kUnknownEncoding},
      {"ThreeBitsPerPixel", [] { return WithByte(GoodOneBit(), 3, 3); }, kUnknownFormat},
      {"NoPlanes", [] { return WithByte(GoodOneBit(), 65, 0); }, kUnknownFormat},
      {"FivePlanes", [] { return WithByte(GoodOneBit(), 65, 5); }, kUnknownFormat},
      {"EightBitsInFourPlanes", [] { return WithByte(GoodLongPalette(), 65, 4); }, kUnknownFormat, 33, 10},
      {"XMaxBelowXMin", [] { return WithWord(GoodOneBit(), 4, 30); }, kBadBounds},
      {"YMaxBelowYMin", [] { return WithWord(GoodOneBit(), 6, 8); }, kBadBounds},
      {"WiderThanTheKitTakes", [] { return WithWord(WithWord(GoodOneBit(), 8, 32767), 66, 4096); }, kTooLarge},
      {"HigherThanTheKitTakes", [] { return WithWord(GoodOneBit(), 10, 65535); }, kTooLarge},
      {"BytesPerLineTooFew", [] { return WithWord(GoodOneBit(), 66, 2); }, kLineTooShort},
      {"NoBytesPerLine", [] { return WithWord(GoodOneBit(), 66, 0); }, kLineTooShort},
      {"EightBitLineTooFew", [] { return WithWord(GoodLongPalette(), 66, 32); }, kLineTooShort, 33, 10},
      {"DataCutShort", [] { return Cut(GoodOneBit(), GoodOneBit().size() - 3); }, kTruncated},
      {"HeaderOnly", [] { return Cut(GoodOneBit(), 128); }, kTruncated},
      {"RunCutAfterItsCount",
       [] {
         Bytes file = Cut(GoodOneBit(), 140);
         file.push_back(0xC5);
         return file;
       },
       kTruncated},
      {"PaletteMarkerMissing",
       [] {
         Bytes file = GoodLongPalette();
         return WithByte(file, file.size() - 769, 0x0B);
       },
       kNoPalette, 33, 10},
      {"PaletteCutOff", [] { return Cut(GoodLongPalette(), 128 + 700); }, kNoPalette, 33, 10},
      // With the palette's last byte gone the marker is looked for one byte
      // early, in the picture data.
      {"PaletteShortened",
       [] {
         Bytes file = GoodLongPalette();
         return Cut(file, file.size() - 1);
       },
       kNoPalette, 33, 10},
      {"OtherSizeThanTheBuffer", [] { return WithWord(GoodOneBit(), 10, 7); }, kSizeMismatch},
  };
  return broken;
}

class BrokenFile : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenFile, FailsWithItsOwnError) {
  const Bytes file = GetParam().make();
  MemoryPcxInput input(file);
  std::vector<std::uint8_t> work(2048);
  // A decoder that writes outside the buffer is caught by the address
  // sanitizer.
  const int width = GetParam().width;
  const int height = GetParam().height;
  std::vector<std::uint8_t> picture(MonoStride(width) * static_cast<std::size_t>(height));
  const std::int16_t error = DecodePcx(input, work.data(), work.size(), picture.data(), width, height);
  EXPECT_EQ(error, GetParam().error) << ImagingErrorText(error);
  MemoryPcxInput windows_input(file);
  const std::int16_t in_windows =
      DecodePcx(windows_input, work.data(), work.size(), picture.data(), width, height, {2, 0, 5});
  EXPECT_EQ(in_windows, GetParam().error) << "in windows: " << ImagingErrorText(in_windows);
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenFile, ::testing::ValuesIn(BrokenFiles()),
                         [](const ::testing::TestParamInfo<Broken>& param_info) { return param_info.param.name; });

TEST(ImagingErrorText, EveryErrorSaysWhatWasWrong) {
  for (std::int16_t error = -1; error >= imaging_error::kUnknownViewOption; --error) {
    EXPECT_STRNE(ImagingErrorText(error), "unknown error") << error;
  }
  EXPECT_STREQ(ImagingErrorText(-999), "unknown error");
}

}  // namespace
}  // namespace pagima

namespace pagima {
namespace {

TEST(DecodePcx, RunsOfNoBytesGiveNothing) {
  // Every byte of a 200 x 9 picture as a run of one, each after a run of
  // none, long enough for the decoder's quick path.
  const PcxFixture fixture = TwoColour(200, 9, kBlack, kWhite, Checks, 25);
  Bytes file = testing::EncodePcx(fixture);
  file.resize(128);
  for (const Bytes& line : fixture.lines) {
    for (const std::uint8_t b : line) file.insert(file.end(), {0xC0, 0x55, 0xC1, b});
  }
  MemoryPcxInput input(file);
  std::vector<std::uint8_t> work(2048);
  std::vector<std::uint8_t> picture(25 * 9);
  ASSERT_EQ(DecodePcx(input, work.data(), work.size(), picture.data(), 200, 9), 0);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 200; ++x) ASSERT_EQ(testing::PackedLight(picture.data(), 25, x, y), Checks(x, y) == 1) << x << ", " << y;
  }
}

}  // namespace
}  // namespace pagima
