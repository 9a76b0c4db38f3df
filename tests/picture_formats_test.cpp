// PNG and PBM pictures hold the pixels of the PCX picture of the same text,
// at any scale, as readers that are not ours see them (libpng for PNG,
// pngcheck for the file's soundness); the PNG's bytes do not depend on the
// number of processors; a picture past its format's limits is refused
// before anything is written.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/conversions.h"
#include "convert/glyph_table.h"
#include "doubles/fake_console.h"
#include "formats/picture_format.h"
#include "memory_files.h"
#include "platform/hosts/byte_stream.h"
#include "platform/imaging/imaging_kit.h"
#include "platform/imaging/pcx_decoder.h"

#if defined(PAGIMA_HAVE_PNG)
#include <png.h>
#endif

namespace pagima {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int16_t kDos866 = 1;
constexpr std::int16_t kKoi8 = 2;
constexpr std::int16_t kWin1251 = 3;

// A picture as rows of pixels, true for white.
struct Pixels {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<bool> white;  // row by row

  bool operator==(const Pixels&) const = default;
};

// `pixels` with each pixel drawn as scale x scale.
Pixels Scaled(const Pixels& pixels, unsigned scale) {
  Pixels out{pixels.width * scale, pixels.height * scale, {}};
  out.white.resize(out.width * out.height);
  for (std::size_t y = 0; y < out.height; ++y) {
    for (std::size_t x = 0; x < out.width; ++x) {
      out.white[y * out.width + x] = pixels.white[(y / scale) * pixels.width + x / scale];
    }
  }
  return out;
}

// The PCX picture through the imaging kit's decoder, held by its own tests
// against other readers.
Pixels ReadPcx(const Bytes& file) {
  MemoryPcxInput input(file);
  std::uint8_t header_bytes[kPcxHeaderBytes];
  EXPECT_TRUE(input.ReadAt(0, header_bytes, sizeof header_bytes));
  const PcxFileHeader header = ParsePcxHeader(header_bytes);
  Pixels pixels{std::size_t{header.x_max} + 1u, std::size_t{header.y_max} + 1u, {}};
  const std::size_t stride = MonoStride(static_cast<std::int32_t>(pixels.width));
  Bytes packed(stride * pixels.height);
  std::uint8_t work[4096];
  EXPECT_EQ(DecodePcx(input, work, sizeof work, packed.data(), static_cast<std::int32_t>(pixels.width),
                      static_cast<std::int32_t>(pixels.height)),
            imaging_error::kNone);
  for (std::size_t y = 0; y < pixels.height; ++y) {
    for (std::size_t x = 0; x < pixels.width; ++x) {
      pixels.white.push_back(((packed[y * stride + x / 8] >> (7 - x % 8)) & 1) != 0);
    }
  }
  return pixels;
}

// Raw PBM: "P4", the width and height, one whitespace, then the rows'
// bits, a set bit black, each row filled to a whole byte.
Pixels ReadPbm(const Bytes& file) {
  const std::string text(file.begin(), file.end());
  Pixels pixels;
  int consumed = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "P4 %zu %zu%n", &pixels.width, &pixels.height, &consumed), 2);
  const std::size_t at = static_cast<std::size_t>(consumed) + 1;
  const std::size_t stride = (pixels.width + 7) / 8;
  EXPECT_EQ(file.size(), at + stride * pixels.height);
  if (file.size() != at + stride * pixels.height) return pixels;
  for (std::size_t y = 0; y < pixels.height; ++y) {
    for (std::size_t x = 0; x < pixels.width; ++x) {
      pixels.white.push_back(((file[at + y * stride + x / 8] >> (7 - x % 8)) & 1) == 0);
    }
  }
  return pixels;
}

#if defined(PAGIMA_HAVE_PNG)
Pixels ReadPng(const Bytes& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_NE(png_image_begin_read_from_memory(&image, file.data(), file.size()), 0) << image.message;
  image.format = PNG_FORMAT_GRAY;
  Bytes grey(PNG_IMAGE_SIZE(image));
  EXPECT_NE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr), 0) << image.message;
  Pixels pixels{image.width, image.height, {}};
  for (const std::uint8_t value : grey) {
    EXPECT_TRUE(value == 0 || value == 255);
    pixels.white.push_back(value == 255);
  }
  return pixels;
}
#endif

// The chunks of a PNG file by type, in order, and the data of pHYs.
struct PngChunks {
  std::vector<std::string> types;
  Bytes phys;
};

PngChunks ChunksOf(const Bytes& file) {
  PngChunks chunks;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = (std::size_t{file[at]} << 24) | (std::size_t{file[at + 1]} << 16) |
                               (std::size_t{file[at + 2]} << 8) | file[at + 3];
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (type == "pHYs") chunks.phys.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                           file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    chunks.types.push_back(type);
    at += 12 + length;
  }
  return chunks;
}

// What pngcheck says of the file, and whether it found it sound.
bool PngcheckFindsSound(const Bytes& file, std::string& said) {
  char name[] = "/tmp/pagima-pngcheck-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return false;
  EXPECT_EQ(::write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  ::close(fd);
  const std::string command = std::string("pngcheck -q ") + name + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  std::remove(name);
  return status == 0;
}

// A text given to the converter as a file of its own.
struct Text {
  const char* name;
  std::string bytes;
  std::int16_t code_page;
};

std::string ReadSample(const std::string& name) {
  std::ifstream in(std::string(PAGIMA_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A converter on memory files for one text, in one state as a run has it.
class Converter {
 public:
  explicit Converter(const Text& text) {
    platform_.files = &files_;
    platform_.console = &console_;
    FillPcxHeaderConstants(state_.PcxHeader);
    LoadSharedGlyphs(state_.GlyphTable);
    state_.CommandLine = "-";
    state_.SourceName = "C:\\T.TXT";
    files_.Put(state_.SourceName, text.bytes);
    state_.CodePage = text.code_page;
    LoadGlyphsOfCodePage(state_);
  }

  // The picture in `options`' format, converted into the file C:\T.PIC.
  Bytes Picture(const ConversionOptions& options, TextOutcome expected = TextOutcome::kConverted) {
    state_.OutputName = "C:\\T.PIC";
    files_.files.erase(state_.OutputName);
    const TextConversion result = ConvertTextToPicture(platform_, state_, options, silent_);
    EXPECT_EQ(result.outcome, expected) << result.refusal;
    last_refusal_ = result.refusal;
    if (!files_.Has(state_.OutputName)) return {};
    return files_.files.at(state_.OutputName);
  }

  testing::MemoryFiles& Files() { return files_; }
  Platform& Host() { return platform_; }
  ProgramState& State() { return state_; }
  const std::string& LastRefusal() const { return last_refusal_; }

 private:
  testing::MemoryFiles files_;
  FakeConsole console_;
  Platform platform_;
  ProgramState state_;
  std::string last_refusal_;
  SilentProgress silent_;
};

std::vector<Text> Texts() {
  return {
      {"LetterDos866", ReadSample("pismo866.txt"), kDos866},
      {"LetterKoi8", ReadSample("pismokoi.txt"), kKoi8},
      {"LetterWin1251", ReadSample("pismowin.txt"), kWin1251},
      {"Utf8CyrillicAndTab", "Привет, мир!\r\n\tЁлка and ёж\r\n\r\nlast line\r\n", kUtf8CodePage},
      {"OneCharacter", "A", kDos866},
      {"BlankLinesAndEveryByte",
       [] {
         std::string text = "\r\n";
         for (int c = 32; c < 256; ++c) text += static_cast<char>(c);
         return text + "\r\n\r\n  end";
       }(),
       kDos866},
  };
}

struct FormatCase {
  Text text;
  unsigned scale;
};

class PictureFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PictureFormats, PngAndPbmHoldThePcxPixels) {
  ASSERT_FALSE(GetParam().text.bytes.empty());
  Converter converter(GetParam().text);
  const unsigned scale = GetParam().scale;
  const Pixels reference = Scaled(ReadPcx(converter.Picture({PictureFormat::kPcx, 1})), scale);
  ASSERT_GT(reference.width, 0u);

  EXPECT_EQ(ReadPbm(converter.Picture({PictureFormat::kPbm, scale})), reference);
  // The PCX at a scale is the same picture scaled.
  EXPECT_EQ(ReadPcx(converter.Picture({PictureFormat::kPcx, scale})), reference);

  const Bytes png = converter.Picture({PictureFormat::kPng, scale});
#if defined(PAGIMA_HAVE_PNG)
  EXPECT_EQ(ReadPng(png), reference);
#endif
  std::string said;
  EXPECT_TRUE(PngcheckFindsSound(png, said)) << said;
  const PngChunks chunks = ChunksOf(png);
  const std::set<std::string> types(chunks.types.begin(), chunks.types.end());
  EXPECT_EQ(types, (std::set<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
  // 120 x 144 dpi in pixels per metre, the unit the metre.
  EXPECT_EQ(chunks.phys, (Bytes{0, 0, 0x12, 0x74, 0, 0, 0x16, 0x25, 1}));
}

std::vector<FormatCase> FormatCases() {
  std::vector<FormatCase> cases;
  for (const Text& text : Texts()) {
    for (const unsigned scale : {1u, 3u}) cases.push_back({text, scale});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Texts, PictureFormats, ::testing::ValuesIn(FormatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& param_info) {
                           return std::string(param_info.param.text.name) + "AtScale" + std::to_string(param_info.param.scale);
                         });

// Runs `work` with this thread (and the helpers it starts) allowed one
// processor, as taskset would run the program.
template <typename Work>
void OnOneProcessor(Work work) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  work();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(PngPicture, IsTheSameOnOneProcessorAndOnAll) {
  // Enough lines for many pieces, so that the helpers share them out.
  std::string bytes;
  for (int line = 0; line < 300; ++line) {
    for (int k = 0; k < 600; ++k) bytes += static_cast<char>(32 + (line * 7 + k * 13) % 224);
    bytes += "\r\n";
  }
  Converter converter({"Many", bytes, kDos866});
  for (const unsigned scale : {1u, 2u}) {
    Bytes alone;
    OnOneProcessor([&] { alone = converter.Picture({PictureFormat::kPng, scale}); });
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(converter.Picture({PictureFormat::kPng, scale}), alone) << "scale " << scale;
#if defined(PAGIMA_HAVE_PNG)
    EXPECT_EQ(ReadPng(alone), Scaled(ReadPcx(converter.Picture({PictureFormat::kPcx, 1})), scale));
#endif
  }
}

TEST(PictureLimits, APictureBeyondItsFormatIsRefusedAndTheOlderOneStays) {
  // 4095 characters are 32760 pixels: three times that passes what PCX
  // holds, not what PNG and PBM hold.
  Converter converter({"Wide", std::string(4095, 'W'), kDos866});
  SilentProgress silent;
  converter.Files().Put("C:\\T.PIC", "older picture");
  converter.State().OutputName = "C:\\T.PIC";
  const TextConversion refused = ConvertTextToPicture(converter.Host(), converter.State(), {PictureFormat::kPcx, 3}, silent);
  EXPECT_EQ(refused.outcome, TextOutcome::kTooLarge);
  EXPECT_NE(refused.refusal.find("PCX"), std::string::npos) << refused.refusal;
  EXPECT_NE(refused.refusal.find("65535"), std::string::npos) << refused.refusal;
  EXPECT_NE(refused.refusal.find("98280 × 36"), std::string::npos) << refused.refusal;
  const Bytes older = converter.Files().files.at("C:\\T.PIC");
  EXPECT_EQ(std::string(older.begin(), older.end()), "older picture");
  EXPECT_EQ(converter.Files().files.size(), 2u) << "nothing else is left behind";

  EXPECT_EQ(ReadPbm(converter.Picture({PictureFormat::kPbm, 3})).width, 98280u);
  // Twice is within PCX's limit (the viewer's kit shows no more than 32760
  // pixels a side, so the header is read here).
  const Bytes pcx = converter.Picture({PictureFormat::kPcx, 2});
  ASSERT_GE(pcx.size(), kPcxHeaderBytes);
  std::uint8_t header_bytes[kPcxHeaderBytes];
  std::copy_n(pcx.begin(), kPcxHeaderBytes, header_bytes);
  EXPECT_EQ(ParsePcxHeader(header_bytes).x_max, 65519);
}

TEST(PictureLimits, EachFormatNamesItsLimitOnlyPastIt) {
  const PictureShape widest_pcx{65535 / 8, 65535, 1};
  EXPECT_EQ(PictureLimitRefusal(PictureFormat::kPcx, widest_pcx), "");
  EXPECT_NE(PictureLimitRefusal(PictureFormat::kPcx, PictureShape{8192, 12, 1}), "");
  EXPECT_NE(PictureLimitRefusal(PictureFormat::kPcx, PictureShape{1, 65536, 1}), "");
  EXPECT_EQ(PictureLimitRefusal(PictureFormat::kPng, PictureShape{4095, 32760, 8}), "");
  EXPECT_EQ(PictureLimitRefusal(PictureFormat::kPbm, PictureShape{4095, 32760, 8}), "");
}

// A stream that keeps what it is given.
class MemoryStream final : public ByteStream {
 public:
  void Write(const void* bytes, std::size_t count) override {
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    written.insert(written.end(), at, at + count);
  }
  Bytes written;
};

TEST(PictureStream, GetsTheBytesOfTheNamedPictureAndNothingOnARefusal) {
  Converter converter({"Letter", ReadSample("pismo866.txt"), kDos866});
  SilentProgress silent;
  for (const PictureFormat format : {PictureFormat::kPcx, PictureFormat::kPng, PictureFormat::kPbm}) {
    MemoryStream stream;
    const TextConversion result = ConvertTextToStream(converter.Host(), converter.State(), {format, 2}, stream, silent);
    EXPECT_EQ(result.outcome, TextOutcome::kConverted);
    EXPECT_EQ(stream.written, converter.Picture({format, 2})) << PictureFormatName(format);
  }
  Converter wide({"Wide", std::string(4095, 'W'), kDos866});
  MemoryStream stream;
  EXPECT_EQ(ConvertTextToStream(wide.Host(), wide.State(), {PictureFormat::kPcx, 8}, stream, silent).outcome,
            TextOutcome::kTooLarge);
  EXPECT_TRUE(stream.written.empty());
}

TEST(PictureStream, ADescriptorTakesEveryByteAndAClosedPipeIsAnError) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const Bytes bytes(60000, 0xA5);  // more than a pipe holds at once is not needed: the reader is below
  DescriptorStream stream(ends[1]);
  stream.Write(bytes.data(), 1000);
  Bytes read(1000);
  ASSERT_EQ(::read(ends[0], read.data(), read.size()), 1000);
  EXPECT_EQ(read, Bytes(bytes.begin(), bytes.begin() + 1000));
  ::close(ends[0]);
  // Writing into a pipe nobody reads: EPIPE (SIGPIPE held off for the test).
  signal(SIGPIPE, SIG_IGN);
  EXPECT_THROW(stream.Write(bytes.data(), bytes.size()), std::system_error);
  signal(SIGPIPE, SIG_DFL);
  ::close(ends[1]);
}

TEST(PictureFormatNames, ByNameAndExtension) {
  EXPECT_EQ(PictureFormatNamed("png"), PictureFormat::kPng);
  EXPECT_EQ(PictureFormatNamed(".PBM"), PictureFormat::kPbm);
  EXPECT_EQ(PictureFormatNamed("Pcx"), PictureFormat::kPcx);
  EXPECT_EQ(PictureFormatNamed("gif"), std::nullopt);
  EXPECT_EQ(PictureFormatNamed(""), std::nullopt);
  EXPECT_EQ(PictureExtension(PictureFormat::kPng), ".png");
}

}  // namespace
}  // namespace pagima
