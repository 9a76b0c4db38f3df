#include "platform/imaging/pcx_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/devices/video.h"
#include "platform/imaging/imaging_kit.h"
#include "platform/imaging/worker_team.h"
#include "platform/processors.h"

namespace pagima {

namespace {

constexpr std::uint8_t kHighestVersion = 5;
constexpr std::uint8_t kRunLength = 1;
// The 256-colour palette: a marker byte and 256 entries of red, green, blue
// ending the file.
constexpr std::uint8_t kPaletteMarker = 0x0C;
constexpr std::size_t kLongPaletteBytes = 1 + 256 * 3;
constexpr std::size_t kHeaderColours = 16;

struct Layout {
  int bits;
  int planes;
};

constexpr std::array<Layout, 8> kLayouts = {{
    {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {4, 1}, {8, 1}, {8, 3},
}};

bool KnownLayout(int bits, int planes) {
  return std::any_of(kLayouts.begin(), kLayouts.end(),
                     [&](const Layout& l) { return l.bits == bits && l.planes == planes; });
}

bool LightColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // Luma weights in thousandths; mid grey and above is light.
  return 299 * red + 587 * green + 114 * blue >= 128 * 1000;
}

// Colours a file that leaves its palette empty is read with (files of
// version 3 are meant to have none, but most carry one all the same, and
// that one is used). Four-colour pictures get the bright palette of the
// four-colour modes.
constexpr std::array<Rgb, 4> kFourColours = {{{0x00, 0x00, 0x00}, {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0xFF}}};

// Which colour indices of a picture are light.
using Lightness = std::array<bool, 256>;

Lightness TwoColourLightness(const PcxFileHeader& header) {
  const std::uint8_t* map = header.colour_map;
  const int zero = 299 * map[0] + 587 * map[1] + 114 * map[2];
  const int one = 299 * map[3] + 587 * map[4] + 114 * map[5];
  Lightness light{};
  // The lighter entry is white on the screen; entries alike (a file that
  // leaves its palette empty) read as 0 black and 1 white.
  light[0] = zero > one;
  light[1] = !light[0];
  return light;
}

Lightness HeaderLightness(const PcxFileHeader& header, int colours) {
  const std::uint8_t* map = header.colour_map;
  const bool empty = std::all_of(map, map + kHeaderColours * 3, [](std::uint8_t b) { return b == 0; });
  Lightness light{};
  for (int i = 0; i < colours; ++i) {
    if (empty) {
      const Rgb& c = colours == 4 ? kFourColours[static_cast<std::size_t>(i)] : kStandardPalette[static_cast<std::size_t>(i)];
      light[static_cast<std::size_t>(i)] = LightColour(c.red, c.green, c.blue);
    } else {
      const std::uint8_t* e = map + 3 * i;
      light[static_cast<std::size_t>(i)] = LightColour(e[0], e[1], e[2]);
    }
  }
  return light;
}

Lightness LongPaletteLightness(const std::uint8_t* entries) {
  Lightness light{};
  for (std::size_t i = 0; i < light.size(); ++i) light[i] = LightColour(entries[3 * i], entries[3 * i + 1], entries[3 * i + 2]);
  return light;
}

// Bit `x` of a row of packed bits, bit 7 of the first byte being bit 0.
int BitAt(const std::uint8_t* bits, std::int32_t x) { return (bits[x >> 3] >> (7 - (x & 7))) & 1; }

// Index `x` of a row of `bits`-bit colour indices packed from the top bit.
int IndexAt(const std::uint8_t* line, std::int32_t x, int bits) {
  const std::int64_t bit = static_cast<std::int64_t>(x) * bits;
  const int shift = 8 - bits - static_cast<int>(bit & 7);
  return (line[bit >> 3] >> shift) & ((1 << bits) - 1);
}

// Packs one scan line into a row of the picture; `pixel_light(x)` says
// whether pixel x is light.
template <typename PixelLight>
void PackRow(std::uint8_t* row, std::int32_t width, PixelLight pixel_light) {
  std::memset(row, 0, MonoStride(width));
  for (std::int32_t x = 0; x < width; ++x) {
    if (pixel_light(x)) row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
  }
}

void ClearBitsAfterWidth(std::uint8_t* row, std::int32_t width) {
  if (width % 8 != 0) row[MonoStride(width) - 1] &= static_cast<std::uint8_t>(0xFF << (8 - width % 8));
}

void ConvertLine(const PcxFormat& f, const std::uint8_t* line, const Lightness& light, std::uint8_t* row) {
  const std::size_t stride = MonoStride(f.width);
  if (f.bits == 1 && f.planes == 1) {
    if (light[1] && !light[0]) {
      std::memcpy(row, line, stride);
    } else {
      for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<std::uint8_t>(~line[i]);
    }
    ClearBitsAfterWidth(row, f.width);
  } else if (f.bits == 1) {
    PackRow(row, f.width, [&](std::int32_t x) {
      int index = 0;
      for (int p = 0; p < f.planes; ++p) index |= BitAt(line + static_cast<std::size_t>(p) * f.bytes_per_line, x) << p;
      return light[static_cast<std::size_t>(index)];
    });
  } else if (f.planes == 1) {
    PackRow(row, f.width, [&](std::int32_t x) { return light[static_cast<std::size_t>(IndexAt(line, x, f.bits))]; });
  } else {
    const std::uint8_t* red = line;
    const std::uint8_t* green = line + f.bytes_per_line;
    const std::uint8_t* blue = line + 2 * f.bytes_per_line;
    PackRow(row, f.width, [&](std::int32_t x) { return LightColour(red[x], green[x], blue[x]); });
  }
}

// Decoding in chunks pays from a few megabytes on. Every further
// processor still shortens the load of the largest picture; sixteen
// threads at most.
constexpr std::uint64_t kChunksFromBytes = 4u << 20;
constexpr unsigned kMostDecodeThreads = 16;

// The kit's error for how the run-length data decoded.
std::int16_t DecodeError(run_length::Decoded decoded) {
  switch (decoded) {
    case run_length::Decoded::kAll:
      return imaging_error::kNone;
    case run_length::Decoded::kTruncated:
      return imaging_error::kTruncated;
    case run_length::Decoded::kReadFailed:
      return imaging_error::kReadFailed;
  }
  return imaging_error::kReadFailed;
}

}  // namespace

PcxThreads HostPcxThreads() {
  PcxThreads threads;
  threads.threads = std::clamp(UsableProcessors(), 1u, kMostDecodeThreads);
  threads.from_bytes = kChunksFromBytes;
  return threads;
}

std::int16_t CheckPcxHeader(const PcxFileHeader& header, std::uint64_t file_length, PcxFormat& format) {
  if (file_length < kPcxHeaderBytes || header.manufacturer != kPcxManufacturer) return imaging_error::kNotPcx;
  if (header.version > kHighestVersion || header.version == 1) return imaging_error::kUnknownVersion;
  if (header.encoding != kRunLength) return imaging_error::kUnknownEncoding;
  if (!KnownLayout(header.bits_per_pixel, header.colour_planes)) return imaging_error::kUnknownFormat;
  if (header.x_max < header.x_min || header.y_max < header.y_min) return imaging_error::kBadBounds;
  const std::int32_t width = header.x_max - header.x_min + 1;
  const std::int32_t height = header.y_max - header.y_min + 1;
  if (width > kMaxPictureSide || height > kMaxPictureSide) return imaging_error::kTooLarge;
  if (static_cast<std::int64_t>(header.bytes_per_line) * 8 < static_cast<std::int64_t>(width) * header.bits_per_pixel) {
    return imaging_error::kLineTooShort;
  }
  if (header.bits_per_pixel == 8 && header.colour_planes == 1 && file_length < kPcxHeaderBytes + kLongPaletteBytes) {
    return imaging_error::kNoPalette;
  }
  format.width = width;
  format.height = height;
  format.bits = header.bits_per_pixel;
  format.planes = header.colour_planes;
  format.bytes_per_line = header.bytes_per_line;
  return imaging_error::kNone;
}

std::int16_t DecodePcx(PcxInput& input, std::uint8_t* work, std::size_t work_bytes, std::uint8_t* picture,
                       std::int32_t width, std::int32_t height, const PcxThreads& threads, PieceTeam* team,
                       const FreshPages* fresh) {
  const std::uint64_t length = input.Length();
  if (length < kPcxHeaderBytes) return imaging_error::kNotPcx;
  std::uint8_t bytes[kPcxHeaderBytes];
  if (!input.ReadAt(0, bytes, sizeof bytes)) return imaging_error::kReadFailed;
  const PcxFileHeader header = ParsePcxHeader(bytes);
  PcxFormat f;
  if (const std::int16_t error = CheckPcxHeader(header, length, f); error != imaging_error::kNone) return error;
  if (f.width != width || f.height != height) return imaging_error::kSizeMismatch;

  std::uint64_t data_end = length;
  Lightness light{};
  if (f.bits == 8 && f.planes == 1) {
    std::uint8_t palette[kLongPaletteBytes];
    data_end = length - kLongPaletteBytes;
    if (!input.ReadAt(data_end, palette, sizeof palette)) return imaging_error::kReadFailed;
    if (palette[0] != kPaletteMarker) return imaging_error::kNoPalette;
    light = LongPaletteLightness(palette + 1);
  } else if (f.bits == 1 && f.planes == 1) {
    light = TwoColourLightness(header);
  } else if (f.bits * f.planes <= 4) {
    light = HeaderLightness(header, 1 << (f.bits * f.planes));
  }  // 24-bit colour has no palette: every pixel carries its colour

  run_length::Reader reader(input, work, work_bytes, kPcxHeaderBytes, data_end);
  const std::size_t stride = MonoStride(width);
  const std::size_t line_bytes = f.bytes_per_line * static_cast<std::size_t>(f.planes);

  // The usual picture (ours among them) decodes straight into the buffer.
  if (f.bits == 1 && f.planes == 1 && line_bytes == stride && light[1] && !light[0]) {
    const std::size_t size = stride * static_cast<std::size_t>(height);
    run_length::Decoded decoded = run_length::Decoded::kAll;
    if (data_end - kPcxHeaderBytes >= threads.from_bytes) {
      std::optional<WorkerTeam> own_team;
      if (team == nullptr) team = &own_team.emplace(threads.Helpers());
      decoded = run_length::DecodeInStretches(input, kPcxHeaderBytes, data_end, picture, size, threads.chunk_bytes, *team,
                                              run_length::kWholeChunk, fresh);
    } else {
      decoded = reader.Fill(picture, size);
    }
    if (const std::int16_t error = DecodeError(decoded); error != imaging_error::kNone) return error;
    for (std::int32_t y = 0; y < height; ++y) ClearBitsAfterWidth(picture + stride * static_cast<std::size_t>(y), width);
    return imaging_error::kNone;
  }

  std::vector<std::uint8_t> line(line_bytes);
  for (std::int32_t y = 0; y < height; ++y) {
    if (const std::int16_t error = DecodeError(reader.Fill(line.data(), line.size())); error != 0) return error;
    ConvertLine(f, line.data(), light, picture + stride * static_cast<std::size_t>(y));
  }
  return imaging_error::kNone;
}

}  // namespace pagima
