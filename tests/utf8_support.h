// Helpers for the tests of the UTF-8 mode: the standard tables of the three
// code pages as iconv decodes them, UTF-8 encoding, and the glyphs of a
// decoded picture cell by cell.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/glyph_table.h"
#include "convert/unicode_font.h"
#include "pcx_test_support.h"

namespace pagima::testing {

using CellGlyph = std::array<std::uint8_t, kGlyphRows>;  // set bits ink

inline std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

inline std::string Utf8(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) out += Utf8(c);
  return out;
}

// Runs iconv on `input` with the given arguments; its standard output.
// Fails the test when iconv cannot be run.
inline std::string RunIconv(const std::string& arguments, const std::string& input) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pagima-iconv-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  ::close(fd);
  std::ofstream(pattern, std::ios::binary) << input;
  const std::string command = "iconv " + arguments + " '" + pattern + "'";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) output.append(block, got);
    EXPECT_NE(::pclose(pipe), -1);
  } else {
    ADD_FAILURE() << "iconv could not be run";
  }
  std::filesystem::remove(pattern);
  return output;
}

// The character each byte 128..255 stands for in `charset` by iconv's
// tables; 0 for a byte the standard leaves undefined.
inline std::vector<char32_t> UpperHalfByIconv(const std::string& charset) {
  std::string input;
  for (int byte = 128; byte < 256; ++byte) {
    input += static_cast<char>(byte);
    input += '\n';
  }
  // -c leaves an undefined byte out: its line comes back empty.
  const std::string out = RunIconv("-c -f " + charset + " -t UTF-32LE", input);
  std::vector<char32_t> characters;
  std::u32string line;
  for (std::size_t at = 0; at + 4 <= out.size(); at += 4) {
    const char32_t c = static_cast<unsigned char>(out[at]) | static_cast<unsigned char>(out[at + 1]) << 8 |
                       static_cast<unsigned char>(out[at + 2]) << 16 |
                       static_cast<char32_t>(static_cast<unsigned char>(out[at + 3])) << 24;
    if (c != U'\n') {
      line += c;
      continue;
    }
    characters.push_back(line.empty() ? 0 : line[0]);
    EXPECT_LE(line.size(), 1u) << charset << " byte " << 128 + characters.size() - 1;
    line.clear();
  }
  EXPECT_EQ(characters.size(), 128u) << charset;
  return characters;
}

// The ink of the cell at text line `line`, column `column` of a picture.
inline CellGlyph CellOf(const Picture& picture, int line, int column) {
  CellGlyph glyph{};
  for (int r = 0; r < kGlyphRows; ++r) {
    const auto& row = picture.white[static_cast<std::size_t>(line * kGlyphRows + r)];
    for (int bit = 0; bit < 8; ++bit) {
      if (!row[static_cast<std::size_t>(column * 8 + bit)]) glyph[static_cast<std::size_t>(r)] |= static_cast<std::uint8_t>(0x80 >> bit);
    }
  }
  return glyph;
}

// Glyph number `glyph` of the font's bytes.
inline CellGlyph FontGlyph(const std::vector<std::uint8_t>& bytes, GlyphNumber glyph) {
  CellGlyph rows{};
  for (int r = 0; r < kGlyphRows; ++r) rows[static_cast<std::size_t>(r)] = bytes[glyph * kGlyphRows + static_cast<std::size_t>(r)];
  return rows;
}

// The glyph a character of the text should be drawn with: its own, or the
// replacement glyph where the font has none (U+FFFD stands for that in the
// tests' expectations).
inline CellGlyph ExpectedGlyph(const std::vector<std::uint8_t>& bytes, char32_t c) {
  const GlyphNumber glyph = UnicodeGlyph(c);
  return FontGlyph(bytes, glyph == kNoGlyph ? UnicodeReplacementGlyph() : glyph);
}

// What the lines of characters should look like.
inline std::vector<std::vector<bool>> ExpectedUnicodePixels(const std::vector<std::u32string>& lines) {
  const std::vector<std::uint8_t> bytes = UnicodeGlyphBytes();
  return PixelsOfLines(lines, U' ', [&bytes](char32_t c, int r) {
    return static_cast<int>(ExpectedGlyph(bytes, c)[static_cast<std::size_t>(r)]);
  });
}

}  // namespace pagima::testing
