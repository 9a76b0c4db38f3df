/*
 * Converts the 128-byte PCX header between its little-endian file form and a host-order record,
 * and fills in such a record for a new picture. Both conversions copy the whole block, then redo
 * each 16-bit field listed in kWordFields, so a new word field must be added to that list. When
 * building a header, FillPcxHeaderConstants goes before SetPcxHeaderSize, which reads x_min and
 * y_min.
 */
#include "formats/pcx_format.h"

#include <cstring>

namespace pagima {

namespace {

// Low byte first: 0x80 0x02 gives 0x0280, which is 640.
std::uint16_t WordAt(const std::uint8_t (&bytes)[kPcxHeaderBytes], std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void PutWord(std::uint8_t (&bytes)[kPcxHeaderBytes], std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The 16-bit fields, at their offsets.
constexpr std::size_t kWordFields[] = {
    offsetof(PcxFileHeader, x_min),          offsetof(PcxFileHeader, y_min),
    offsetof(PcxFileHeader, x_max),          offsetof(PcxFileHeader, y_max),
    offsetof(PcxFileHeader, horizontal_dpi), offsetof(PcxFileHeader, vertical_dpi),
    offsetof(PcxFileHeader, bytes_per_line), offsetof(PcxFileHeader, palette_info),
    offsetof(PcxFileHeader, screen_width),   offsetof(PcxFileHeader, screen_height),
};

// Copies through memcpy, which avoids the aliasing trouble of reading the record through a cast
// word pointer.
std::uint16_t WordField(const PcxFileHeader& header, std::size_t offset) {
  std::uint16_t value = 0;
  std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(&header) + offset, sizeof value);
  return value;
}

void SetWordField(PcxFileHeader& header, std::size_t offset, std::uint16_t value) {
  std::memcpy(reinterpret_cast<std::uint8_t*>(&header) + offset, &value, sizeof value);
}

}  // namespace

PcxFileHeader ParsePcxHeader(const std::uint8_t (&bytes)[kPcxHeaderBytes]) {
  PcxFileHeader header;
  std::memcpy(&header, bytes, sizeof header);
  // Takes each word from `bytes`, not from the copy, so the result is the same on hosts of either
  // byte order.
  for (const std::size_t offset : kWordFields) SetWordField(header, offset, WordAt(bytes, offset));
  return header;
}

void SerialisePcxHeader(const PcxFileHeader& header, std::uint8_t (&bytes)[kPcxHeaderBytes]) {
  std::memcpy(bytes, &header, sizeof header);
  for (const std::size_t offset : kWordFields) PutWord(bytes, offset, WordField(header, offset));
}

// Leaves x_max, y_max and bytes_per_line as they were.
void FillPcxHeaderConstants(PcxFileHeader& header) {
  header.manufacturer = kPcxManufacturer;
  header.version = 5;
  header.encoding = 1;
  header.bits_per_pixel = 1;
  header.x_min = 0;
  header.y_min = 0;
  header.horizontal_dpi = kPcxHorizontalDpi;
  header.vertical_dpi = kPcxVerticalDpi;
  std::memset(header.colour_map, 0, sizeof header.colour_map);
  header.colour_map[3] = 255;  // entry 1: white
  header.colour_map[4] = 255;
  header.colour_map[5] = 255;
  header.reserved = 0;
  header.colour_planes = 1;
  header.palette_info = 1;
  header.screen_width = 640;
  header.screen_height = 480;
  std::memset(header.filler, 0, sizeof header.filler);
}

void SetPcxHeaderSize(PcxFileHeader& header, std::uint32_t width_bytes, std::uint32_t height) {
  // The edges are inclusive, hence the 1 taken off: with both minimums 0, 80 bytes by 480 lines
  // gives x_max 639 and y_max 479. Each edge must fit in 16 bits, as the casts keep only the low
  // ones.
  header.x_max = static_cast<std::uint16_t>(width_bytes * 8 + header.x_min - 1);
  header.y_max = static_cast<std::uint16_t>(height + header.y_min - 1);
  header.bytes_per_line = static_cast<std::uint16_t>(width_bytes);
}

}  // namespace pagima
