/*
 * Builds the byte strings that other code consumes: the chooser's option string and the picture
 * header. The header is made in two stages: its constants are filled in once, then the whole
 * record is turned into 128 bytes. The right edge, bottom edge and bytes per line must be set
 * before that second stage, since it copies whatever they hold.
 */
#include "app/program_state.h"

#include <cstring>

namespace pagima {

std::string MakeChooserOptions(std::int16_t query_row, std::int16_t query_column) {
  // Query line on the graphics cell grid (-1), dark grey on light cyan, at
  // the query position, 63 characters kept; menu of 9 rows at top 0, left
  // 64; bare names, directories first, 127 files and 127 directories.
  const int codes[kChooserOptionsLength] = {255, 11, 8, query_row, query_column, 193, 9, 0, 64, 254, 254, 0,
                                            0,   1,  1, 1,         0,            0,   0, 255, 127, 127, 0};
  std::string options;
  // Each code becomes one byte, so a value outside 0 to 255 wraps: a row of -1 would be stored as
  // 255. Appending by character keeps the zero codes, which would end a C string early.
  for (const int code : codes) options += static_cast<char>(static_cast<unsigned char>(code));
  return options;
}

void FillPcxHeaderConstants(PcxHeader& header) {
  header.manufacturer = 10;
  header.version = 5;
  header.encoding = 1;
  header.bits_per_pixel = 1;
  header.x_min = 0;
  header.y_min = 0;
  header.horizontal_dpi = 120;
  header.vertical_dpi = 144;
  // Clear first, then set: the other order would wipe the white entry. An entry takes three bytes,
  // so entry 1 starts at index 3.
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

namespace {

// Low byte first whatever the host's byte order: 640 is 0x0280 and is stored as 0x80, 0x02. The
// offset is not checked and must be at most 126.
void PutWord(std::uint8_t (&bytes)[128], std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// File positions come from the record's own layout, so reordering or resizing a field of PcxHeader
// moves bytes in the picture. Nothing is cleared beforehand.
void SerialisePcxHeader(const PcxHeader& header, std::uint8_t (&bytes)[128]) {
  bytes[0] = header.manufacturer;
  bytes[1] = header.version;
  bytes[2] = header.encoding;
  bytes[3] = header.bits_per_pixel;
  PutWord(bytes, offsetof(PcxHeader, x_min), header.x_min);
  PutWord(bytes, offsetof(PcxHeader, y_min), header.y_min);
  PutWord(bytes, offsetof(PcxHeader, x_max), header.x_max);
  PutWord(bytes, offsetof(PcxHeader, y_max), header.y_max);
  PutWord(bytes, offsetof(PcxHeader, horizontal_dpi), header.horizontal_dpi);
  PutWord(bytes, offsetof(PcxHeader, vertical_dpi), header.vertical_dpi);
  std::memcpy(bytes + offsetof(PcxHeader, colour_map), header.colour_map, sizeof header.colour_map);
  bytes[offsetof(PcxHeader, reserved)] = header.reserved;
  bytes[offsetof(PcxHeader, colour_planes)] = header.colour_planes;
  PutWord(bytes, offsetof(PcxHeader, bytes_per_line), header.bytes_per_line);
  PutWord(bytes, offsetof(PcxHeader, palette_info), header.palette_info);
  PutWord(bytes, offsetof(PcxHeader, screen_width), header.screen_width);
  PutWord(bytes, offsetof(PcxHeader, screen_height), header.screen_height);
  std::memcpy(bytes + offsetof(PcxHeader, filler), header.filler, sizeof header.filler);
}

}  // namespace pagima
