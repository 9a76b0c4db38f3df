/*
 * Converts text between CP866 and UTF-8 one character at a time, with a Unicode code point as the
 * middle step and the lookups of the header doing the mapping.
 */
#include "platform/cp866.h"

namespace pagima {

namespace {

// No four-byte form is needed, since the highest code point in the CP866 table is 0x25A0. 0x0410
// becomes D0 90.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string Cp866ToUtf8(std::string_view cp866) {
  std::string out;
  out.reserve(cp866.size() * 2);
  for (const char c : cp866) AppendUtf8(out, Cp866ToCodePoint(static_cast<std::uint8_t>(c)));
  return out;
}

std::optional<std::string> Utf8ToCp866(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    // Decoding moves pos past the character, which is what advances this loop.
    const auto cp = cp866_detail::DecodeUtf8(utf8, pos);
    if (!cp) return std::nullopt;
    const auto byte = CodePointToCp866(*cp);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

std::string Utf8ToCp866Substituting(std::string_view utf8, char substitute) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t start = pos;
    const auto cp = cp866_detail::DecodeUtf8(utf8, pos);
    const auto byte = cp ? CodePointToCp866(*cp) : std::nullopt;
    if (byte) {
      out += static_cast<char>(*byte);
      continue;
    }
    out += substitute;
    // A failed decode leaves pos in place, but a valid character that CP866 lacks has moved it, so
    // both restart from start.
    pos = start + 1;
    while (pos < utf8.size() && (static_cast<std::uint8_t>(utf8[pos]) & 0xC0) == 0x80) ++pos;
  }
  return out;
}

}  // namespace pagima
