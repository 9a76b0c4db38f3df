// Interface texts written as UTF-8 in the source and stored as CP866:
//
//   constexpr std::string_view kEmpty = "` пустой!"_cp866;
//
// The conversion runs while compiling; a character that code page 866 lacks,
// or a literal that is not valid UTF-8, stops the build.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "platform/cp866.h"

namespace pagima {

namespace cp866_detail {

// A string literal as a template argument.
template <std::size_t N>
struct Utf8Literal {
  char text[N] = {};
  consteval Utf8Literal(const char (&literal)[N]) { std::copy_n(literal, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// Reached only while compiling a literal with a character outside CP866.
inline void CharacterNotInCp866() {}

template <std::size_t N>
struct Cp866Bytes {
  char bytes[N] = {};
  std::size_t size = 0;
};

template <std::size_t N>
consteval Cp866Bytes<N> ConvertLiteral(const Utf8Literal<N>& literal) {
  Cp866Bytes<N> out;
  const std::string_view utf8 = literal.view();
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto code_point = DecodeUtf8(utf8, pos);
    const auto byte = code_point ? CodePointToCp866(*code_point) : std::nullopt;
    if (!byte) CharacterNotInCp866();  // not a constant expression: the build fails here
    out.bytes[out.size++] = static_cast<char>(*byte);
  }
  return out;
}

template <Utf8Literal L>
inline constexpr Cp866Bytes kConverted = ConvertLiteral(L);

}  // namespace cp866_detail

template <cp866_detail::Utf8Literal L>
constexpr std::string_view operator""_cp866() {
  return {cp866_detail::kConverted<L>.bytes, cp866_detail::kConverted<L>.size};
}

}  // namespace pagima
