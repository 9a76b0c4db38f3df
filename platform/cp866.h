// Code page 866 at the edges of the program: the bytes stay CP866 inside and
// become UTF-8 only where they meet a terminal, a log or a host file name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pagima {

// Unicode code point of a CP866 byte. Bytes below 128 are ASCII (control
// characters stay control characters).
char32_t Cp866ToCodePoint(std::uint8_t byte);

// CP866 byte of a code point, if the code page has it.
std::optional<std::uint8_t> CodePointToCp866(char32_t code_point);

// The whole string as UTF-8.
std::string Cp866ToUtf8(std::string_view cp866);

// The whole string as CP866, or nothing when it is not valid UTF-8 or holds
// a character that CP866 lacks.
std::optional<std::string> Utf8ToCp866(std::string_view utf8);

// The whole string as CP866 as far as it goes: a character that CP866 lacks,
// or a byte that begins no valid UTF-8 character, becomes one `substitute`
// together with the continuation bytes that follow it.
std::string Utf8ToCp866Substituting(std::string_view utf8, char substitute);

}  // namespace pagima
