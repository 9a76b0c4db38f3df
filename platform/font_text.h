// Reads a bitmap font kept as readable text in data/: every glyph starts
// with a header line "== 0xNN ..." naming its code, followed by its pixel
// rows, one line each, eight characters of '#' (set) or '.' (clear), the
// leftmost first. Other lines are comments. The result is one byte per row,
// bit 7 leftmost, glyph after glyph in code order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pagima {

template <int kGlyphs, int kRows>
struct ParsedFont {
  std::array<std::uint8_t, static_cast<std::size_t>(kGlyphs) * kRows> bytes{};
  // Rows found per glyph; a complete font has kRows for every glyph and no
  // error.
  std::array<int, kGlyphs> rows{};
  bool error = false;

  constexpr bool Complete() const {
    if (error) return false;
    for (int count : rows) {
      if (count != kRows) return false;
    }
    return true;
  }
};

namespace font_text_detail {

constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code named by a header line ("0x" and hex digits), or -1.
constexpr int HeaderCode(std::string_view line) {
  for (std::size_t at = 0; at + 2 < line.size(); ++at) {
    if (line[at] != '0' || line[at + 1] != 'x') continue;
    int code = 0;
    int digits = 0;
    for (std::size_t i = at + 2; i < line.size() && HexDigit(line[i]) >= 0; ++i, ++digits) {
      code = code * 16 + HexDigit(line[i]);
    }
    return digits == 0 ? -1 : code;
  }
  return -1;
}

constexpr bool IsPixel(char c) { return c == '#' || c == '.'; }

constexpr bool IsRowLine(std::string_view line) {
  if (line.size() < 8) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (!IsPixel(line[i])) return false;
  }
  // Anything after the eight pixels must not look like a ninth one.
  return line.size() == 8 || !IsPixel(line[8]);
}

// The line of `text` that begins at `start`, without its line end; `start`
// moves on to the next line.
constexpr std::string_view NextLine(std::string_view text, std::size_t& start) {
  std::size_t end = start;
  while (end < text.size() && text[end] != '\n') ++end;
  std::string_view line = text.substr(start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  start = end + 1;
  return line;
}

constexpr bool IsHeaderLine(std::string_view line) { return line.size() >= 2 && line[0] == '=' && line[1] == '='; }

// The byte of a row line: bit 7 the leftmost pixel, set for ink.
constexpr std::uint8_t RowBits(std::string_view line) {
  std::uint8_t bits = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    if (line[i] == '#') bits = static_cast<std::uint8_t>(bits | (0x80 >> i));
  }
  return bits;
}

}  // namespace font_text_detail

template <int kGlyphs, int kRows>
constexpr ParsedFont<kGlyphs, kRows> ParseFontText(std::string_view text) {
  using namespace font_text_detail;
  ParsedFont<kGlyphs, kRows> font;
  int code = -1;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::string_view line = NextLine(text, start);
    if (IsHeaderLine(line)) {
      code = HeaderCode(line);
      if (code < 0 || code >= kGlyphs || font.rows[static_cast<std::size_t>(code)] != 0) {
        font.error = true;
        code = -1;
      }
    } else if (IsRowLine(line)) {
      if (code < 0 || font.rows[static_cast<std::size_t>(code)] >= kRows) {
        font.error = true;
        continue;
      }
      auto& count = font.rows[static_cast<std::size_t>(code)];
      font.bytes[static_cast<std::size_t>(code * kRows + count)] = RowBits(line);
      ++count;
    }
  }
  return font;
}

// A font of characters rather than codes: every glyph starts with a header
// line "== U+XXXX ..." naming its character by its hexadecimal code point,
// followed by its rows as above. Glyphs are kept in the order of the file;
// a character named twice, a glyph without all its rows, more glyphs than
// kMaxGlyphs or a row outside a glyph are errors.
template <int kMaxGlyphs, int kRows>
struct ParsedCharacterFont {
  std::array<char32_t, kMaxGlyphs> characters{};
  std::array<std::uint8_t, static_cast<std::size_t>(kMaxGlyphs) * kRows> bytes{};
  int count = 0;
  bool error = false;
};

namespace font_text_detail {

// The code point named by a header line ("U+" and hex digits), or -1.
constexpr long HeaderCharacter(std::string_view line) {
  for (std::size_t at = 0; at + 2 < line.size(); ++at) {
    if (line[at] != 'U' || line[at + 1] != '+') continue;
    long code = 0;
    int digits = 0;
    for (std::size_t i = at + 2; i < line.size() && HexDigit(line[i]) >= 0 && digits < 6; ++i, ++digits) {
      code = code * 16 + HexDigit(line[i]);
    }
    return digits == 0 ? -1 : code;
  }
  return -1;
}

}  // namespace font_text_detail

template <int kMaxGlyphs, int kRows>
constexpr ParsedCharacterFont<kMaxGlyphs, kRows> ParseCharacterFontText(std::string_view text) {
  using namespace font_text_detail;
  ParsedCharacterFont<kMaxGlyphs, kRows> font;
  int rows = kRows;  // of the glyph being read
  std::size_t start = 0;
  while (start < text.size()) {
    const std::string_view line = NextLine(text, start);
    if (IsHeaderLine(line)) {
      const long code = HeaderCharacter(line);
      if (rows != kRows || code < 0 || font.count == kMaxGlyphs) {
        font.error = true;
        return font;
      }
      for (int i = 0; i < font.count; ++i) {
        if (font.characters[static_cast<std::size_t>(i)] == static_cast<char32_t>(code)) font.error = true;
      }
      font.characters[static_cast<std::size_t>(font.count)] = static_cast<char32_t>(code);
      ++font.count;
      rows = 0;
    } else if (IsRowLine(line)) {
      if (rows == kRows) {
        font.error = true;
        return font;
      }
      font.bytes[static_cast<std::size_t>((font.count - 1) * kRows + rows)] = RowBits(line);
      ++rows;
    }
  }
  if (rows != kRows) font.error = true;
  return font;
}

}  // namespace pagima
