/*
 * Turns the first 128 bytes of a PCX file into a header record, without judging its values.
 */
#include "platform/imaging/pcx_header.h"

#include <cstring>

namespace pagima {

namespace {

std::uint16_t WordAt(const std::uint8_t (&bytes)[kPcxHeaderBytes], std::size_t offset) {
  // The low byte comes first: 0x7F then 0x02 give 0x027F, or 639.
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

PcxFileHeader ParsePcxHeader(const std::uint8_t (&bytes)[kPcxHeaderBytes]) {
  PcxFileHeader header;
  // This settles the single-byte fields and the arrays. The words are still in the host's byte
  // order, so each is rebuilt below, and a new 16-bit field would need a line there too.
  std::memcpy(&header, bytes, sizeof header);
  header.x_min = WordAt(bytes, offsetof(PcxFileHeader, x_min));
  header.y_min = WordAt(bytes, offsetof(PcxFileHeader, y_min));
  header.x_max = WordAt(bytes, offsetof(PcxFileHeader, x_max));
  header.y_max = WordAt(bytes, offsetof(PcxFileHeader, y_max));
  header.horizontal_dpi = WordAt(bytes, offsetof(PcxFileHeader, horizontal_dpi));
  header.vertical_dpi = WordAt(bytes, offsetof(PcxFileHeader, vertical_dpi));
  header.bytes_per_line = WordAt(bytes, offsetof(PcxFileHeader, bytes_per_line));
  header.palette_info = WordAt(bytes, offsetof(PcxFileHeader, palette_info));
  header.screen_width = WordAt(bytes, offsetof(PcxFileHeader, screen_width));
  header.screen_height = WordAt(bytes, offsetof(PcxFileHeader, screen_height));
  return header;
}

}  // namespace pagima
