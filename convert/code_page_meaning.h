// What the bytes of a DOS code page mean in the real code page of that
// name, beside the glyphs the program draws for them: /K and /W draw their
// upper codes with DOS-866 glyphs, and the DOS-866 block has symbols of its
// own at F0h..FFh, so some bytes of a real KOI8-R, CP1251 or CP866 text
// come out as other characters. The drawing stays; these tables name the
// difference.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pagima {

// One flag per byte value.
using ByteFlags = std::array<bool, 256>;

// The bytes of `code_page` (1 DOS-866, 2 KOI-8, 3 WIN-1251) whose character
// in the real code page differs from the glyph drawn for it; nullptr for
// any other code page.
const ByteFlags* MisdrawnBytes(std::int16_t code_page);

// The character the real code page gives `byte` (UTF-8, or a name such as
// "no-break space"; empty where it gives none), and the glyph drawn for it
// as the program's glyph tables name it.
std::string_view MeantCharacter(std::int16_t code_page, unsigned char byte);
std::string_view DrawnGlyph(std::int16_t code_page, unsigned char byte);

// The real code page's name as iconv knows it: CP866, KOI8-R, CP1251.
std::string_view RealCodePageName(std::int16_t code_page);

// The note after such a text (UTF-8, one line): the `bytes` found, the
// line of the first, and how to draw the text as it is meant (the text
// named by its host file name `text_name`).
std::string MisdrawnBytesNote(std::int16_t code_page, const std::vector<unsigned char>& bytes,
                              std::size_t first_line, std::string_view text_name);

}  // namespace pagima
