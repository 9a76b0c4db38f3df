// The 128-byte header at the start of every PCX file, as a record whose
// fields sit at their offsets in the file. Multi-byte fields are
// little-endian 16-bit words in the file; ParsePcxHeader reads them from
// the bytes whatever the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pagima {

inline constexpr std::size_t kPcxHeaderBytes = 128;
inline constexpr std::uint8_t kPcxManufacturer = 10;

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

}  // namespace pagima
