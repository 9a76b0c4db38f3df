// The PCX format in one place: the 128-byte header at the start of every
// file, as a record whose fields sit at their offsets in the file, the
// values this program writes into it, and the codes of the run-length data
// after it (encoded by pcx_encode.h, decoded by pcx_run_length.h).
// Multi-byte fields are little-endian 16-bit words in the file; the header
// is read and written byte by byte whatever the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pagima {

inline constexpr std::size_t kPcxHeaderBytes = 128;
inline constexpr std::uint8_t kPcxManufacturer = 10;

// The run-length codes: a byte with both top bits set is a run, its low six
// bits the count and the byte after it the value; any other byte stands
// for itself. So a value from kPcxRunFlag up always goes in a pair.
inline constexpr std::uint8_t kPcxRunFlag = 0xC0;
inline constexpr std::uint8_t kPcxRunCount = 0x3F;
// The longest run one code can carry.
inline constexpr std::size_t kPcxLongestRun = kPcxRunCount;

// The widest and highest picture the header's 16-bit edges can describe.
inline constexpr std::uint32_t kPcxMostPixels = 65535;

struct PcxFileHeader {
  std::uint8_t manufacturer;       // always 10
  std::uint8_t version;            // 0, 2, 3, 4 or 5
  std::uint8_t encoding;           // 1 = run-length
  std::uint8_t bits_per_pixel;     // per plane
  std::uint16_t x_min;
  std::uint16_t y_min;
  std::uint16_t x_max;             // inclusive
  std::uint16_t y_max;             // inclusive
  std::uint16_t horizontal_dpi;
  std::uint16_t vertical_dpi;
  std::uint8_t colour_map[48];     // 16 entries of red, green, blue
  std::uint8_t reserved;
  std::uint8_t colour_planes;
  std::uint16_t bytes_per_line;    // per plane, of one scan line
  std::uint16_t palette_info;
  std::uint16_t screen_width;
  std::uint16_t screen_height;
  std::uint8_t filler[54];
};

static_assert(sizeof(PcxFileHeader) == kPcxHeaderBytes);
static_assert(offsetof(PcxFileHeader, version) == 1);
static_assert(offsetof(PcxFileHeader, encoding) == 2);
static_assert(offsetof(PcxFileHeader, bits_per_pixel) == 3);
static_assert(offsetof(PcxFileHeader, x_min) == 4);
static_assert(offsetof(PcxFileHeader, y_min) == 6);
static_assert(offsetof(PcxFileHeader, x_max) == 8);
static_assert(offsetof(PcxFileHeader, y_max) == 10);
static_assert(offsetof(PcxFileHeader, horizontal_dpi) == 12);
static_assert(offsetof(PcxFileHeader, vertical_dpi) == 14);
static_assert(offsetof(PcxFileHeader, colour_map) == 16);
static_assert(offsetof(PcxFileHeader, reserved) == 64);
static_assert(offsetof(PcxFileHeader, colour_planes) == 65);
static_assert(offsetof(PcxFileHeader, bytes_per_line) == 66);
static_assert(offsetof(PcxFileHeader, palette_info) == 68);
static_assert(offsetof(PcxFileHeader, screen_width) == 70);
static_assert(offsetof(PcxFileHeader, screen_height) == 72);
static_assert(offsetof(PcxFileHeader, filler) == 74);

// The record of the first 128 bytes of a file.
PcxFileHeader ParsePcxHeader(const std::uint8_t (&bytes)[kPcxHeaderBytes]);

// The 128 header bytes as they go into the file.
void SerialisePcxHeader(const PcxFileHeader& header, std::uint8_t (&bytes)[kPcxHeaderBytes]);

// The resolution this program's pictures carry, in dots per inch.
inline constexpr std::uint16_t kPcxHorizontalDpi = 120;
inline constexpr std::uint16_t kPcxVerticalDpi = 144;

// Fills the fields every picture of this program shares: manufacturer 10,
// version 5, run-length encoding, 1 bit per pixel and 1 plane, x and y min
// 0, 120 x 144 dpi, a colour map of entry 0 black and entry 1 white (the
// rest 0), palette info 1 and a 640 x 480 screen. The size fields stay 0.
void FillPcxHeaderConstants(PcxFileHeader& header);

// Sets the size fields for a picture of `width_bytes` bytes a scan line
// (8 pixels each) and `height` scan lines, from the header's x and y min.
void SetPcxHeaderSize(PcxFileHeader& header, std::uint32_t width_bytes, std::uint32_t height);

}  // namespace pagima
