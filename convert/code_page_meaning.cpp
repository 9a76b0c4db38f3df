/*
 * Works out at compile time which bytes from 80h up are drawn as another character than the real
 * code page gives them. The glyph names are read from the DOS-866 glyph text, carried over to each
 * code page through its glyph sources, and compared with the character tables written out here.
 * The results lie in one constant table, which the lookup functions reach by code page number,
 * answering null or an empty name for a number outside it. The note for the user is put together
 * from those same lookups.
 */
#include "convert/code_page_meaning.h"

#include "convert/conversion_job.h"
#include "convert/glyph_sources.h"
#include "data/kGlyphsDos866Text.inc"
#include "platform/font_text.h"

namespace pagima {
namespace {

constexpr int kFirstUpperCode = 128;
constexpr int kUpperCodes = 128;
using UpperNames = std::array<std::string_view, kUpperCodes>;

// The characters of the real code pages at 80h..FFh, sixteen a row; a name
// stands for a character that does not show, and "" for a byte the code
// page leaves without one.
constexpr std::string_view kNoBreakSpace = "no-break space";

// The index is the byte less 128, so the first entry is 80h and the last row starts at F0h. Names
// are compared as UTF-8 bytes, so an entry must be the very character the glyph text uses, not a
// look-alike.
constexpr UpperNames kRealCp866 = {
    "А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",
    "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я",
    "а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",
    "Ё", "ё", "Є", "є", "Ї", "ї", "Ў", "ў", "°", "∙", "·", "√", "№", "¤", "■", kNoBreakSpace,
};

constexpr UpperNames kRealKoi8r = {
    "─", "│", "┌", "┐", "└", "┘", "├", "┤", "┬", "┴", "┼", "▀", "▄", "█", "▌", "▐",
    "░", "▒", "▓", "⌠", "■", "∙", "√", "≈", "≤", "≥", kNoBreakSpace, "⌡", "°", "²", "·", "÷",
    "═", "║", "╒", "ё", "╓", "╔", "╕", "╖", "╗", "╘", "╙", "╚", "╛", "╜", "╝", "╞",
    "╟", "╠", "╡", "Ё", "╢", "╣", "╤", "╥", "╦", "╧", "╨", "╩", "╪", "╫", "╬", "©",
    "ю", "а", "б", "ц", "д", "е", "ф", "г", "х", "и", "й", "к", "л", "м", "н", "о",
    "п", "я", "р", "с", "т", "у", "ж", "в", "ь", "ы", "з", "ш", "э", "щ", "ч", "ъ",
    "Ю", "А", "Б", "Ц", "Д", "Е", "Ф", "Г", "Х", "И", "Й", "К", "Л", "М", "Н", "О",
    "П", "Я", "Р", "С", "Т", "У", "Ж", "В", "Ь", "Ы", "З", "Ш", "Э", "Щ", "Ч", "Ъ",
};

// The empty entry in the second row is 98h, index 24; Misdrawn never flags it.
constexpr UpperNames kRealCp1251 = {
    "Ђ", "Ѓ", "‚", "ѓ", "„", "…", "†", "‡", "€", "‰", "Љ", "‹", "Њ", "Ќ", "Ћ", "Џ",
    "ђ", "‘", "’", "“", "”", "•", "–", "—", "", "™", "љ", "›", "њ", "ќ", "ћ", "џ",
    kNoBreakSpace, "Ў", "ў", "Ј", "¤", "Ґ", "¦", "§", "Ё", "©", "Є", "«", "¬", "soft hyphen", "®", "Ї",
    "°", "±", "І", "і", "ґ", "µ", "¶", "·", "ё", "№", "є", "»", "ј", "Ѕ", "ѕ", "ї",
    "А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",
    "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я",
    "а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",
    "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",
};

// The glyph tables describe a few glyphs in words; these are the
// characters they stand for.
struct DescribedGlyph {
  std::string_view description;
  std::string_view character;
};
// These pairs let a glyph described in words match the character in the real tables. Without them
// a correctly drawn block or blank would be flagged as misdrawn.
constexpr std::array<DescribedGlyph, 6> kDescribedGlyphs = {{
    {"open-topped box", "█"},
    {"box in the lower half", "▄"},
    {"left upright", "▌"},
    {"right upright", "▐"},
    {"box in the upper half", "▀"},
    {"blank", kNoBreakSpace},
}};
// Has to be spelled as in the last pair above, or a blank would no longer match the no-break
// space.
constexpr std::string_view kBlankGlyph = "blank";

// The names of the DOS-866 glyphs, from the header lines of their file
// ("== 0xNN name").
constexpr UpperNames Dos866GlyphNames() {
  // Entries start out empty, and one stays empty if no header line carries its code. The views
  // point into the glyph text itself; nothing is copied.
  UpperNames names{};
  const std::string_view text = kGlyphsDos866Text;
  // The loop has no step of its own: NextLine moves start on past the line it returns.
  for (std::size_t start = 0; start < text.size();) {
    const std::string_view line = font_text_detail::NextLine(text, start);
    if (!font_text_detail::IsHeaderLine(line)) continue;
    const int code = font_text_detail::HeaderCode(line);
    // Keeps the index below within 0 to 127; code F0h, for example, goes to entry 112.
    if (code < kFirstUpperCode || code >= kFirstUpperCode + kUpperCodes) continue;
    // Finds the name by skipping the number in front of it. In "== 0xF0 name" the scan stops at 3,
    // the step over "0x" gives 5, the hex digits end at 7 and the name starts at 8.
    std::size_t at = 0;
    while (at + 1 < line.size() && !(line[at] == '0' && line[at + 1] == 'x')) ++at;
    at += 2;
    while (at < line.size() && font_text_detail::HexDigit(line[at]) >= 0) ++at;
    while (at < line.size() && line[at] == ' ') ++at;
    names[static_cast<std::size_t>(code - kFirstUpperCode)] = line.substr(at);
  }
  return names;
}

// Each source is either kBlank or the DOS-866 code whose glyph is drawn for that slot.
constexpr UpperNames DrawnNames(const GlyphSources& sources) {
  const UpperNames dos866 = Dos866GlyphNames();
  UpperNames names{};
  for (std::size_t slot = 0; slot < names.size(); ++slot) {
    const int from = sources[slot];
    // Source 128 takes the first DOS-866 name. A source outside 128 to 255 other than kBlank would
    // index outside the array, which stops the build because this runs at compile time.
    names[slot] = from == kBlank ? kBlankGlyph : dos866[static_cast<std::size_t>(from - kFirstUpperCode)];
  }
  return names;
}

// A name that is not one of the descriptions is taken to be the character itself.
constexpr std::string_view CharacterOfGlyph(std::string_view name) {
  for (const DescribedGlyph& described : kDescribedGlyphs) {
    if (described.description == name) return described.character;
  }
  return name;
}

constexpr ByteFlags Misdrawn(const UpperNames& drawn, const UpperNames& meant) {
  ByteFlags flags{};
  for (std::size_t slot = 0; slot < drawn.size(); ++slot) {
    // A byte the real code page leaves empty has no right drawing to compare with, so it is not
    // flagged. Flags 0 to 127 keep their initial false.
    flags[kFirstUpperCode + slot] = !meant[slot].empty() && CharacterOfGlyph(drawn[slot]) != meant[slot];
  }
  return flags;
}

struct CodePageMeaning {
  std::string_view real_name;
  UpperNames drawn;
  UpperNames meant;
  // Derived from drawn and meant, so it must be computed anew whenever either changes; MakeMeaning
  // does this.
  ByteFlags misdrawn;
};

constexpr CodePageMeaning MakeMeaning(std::string_view real_name, const GlyphSources& sources,
                                      const UpperNames& meant) {
  const UpperNames drawn = DrawnNames(sources);
  return CodePageMeaning{real_name, drawn, meant, Misdrawn(drawn, meant)};
}

// Being constants with static storage, these entries outlive every caller, so the functions below
// can hand out pointers and views into them.
constexpr std::array<CodePageMeaning, 3> kMeanings = {
    MakeMeaning("CP866", MakeDos866Sources(), kRealCp866),
    MakeMeaning("KOI8-R", MakeKoi8Sources(), kRealKoi8r),
    MakeMeaning("CP1251", MakeWin1251Sources(), kRealCp1251),
};
static_assert(kDos866CodePage == 1 && kKoi8CodePage == 2 && kWin1251CodePage == 3, "kMeanings is in code-page order");

const CodePageMeaning* MeaningOf(std::int16_t code_page) {
  // Turns away UTF-8, which is 4, and the job's default of 0 before the subtraction below;
  // WIN-1251, 3, becomes index 2.
  if (code_page < kDos866CodePage || code_page > kWin1251CodePage) return nullptr;
  return &kMeanings[static_cast<std::size_t>(code_page - kDos866CodePage)];
}

std::string_view UpperName(const UpperNames& names, unsigned char byte) {
  // Bytes below 80h have no entry, and without this test their index would be negative.
  return byte < kFirstUpperCode ? std::string_view() : names[byte - kFirstUpperCode];
}

// A name the shell takes as one word.
std::string ShellWord(std::string_view word) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+,/";
  // An empty word also has no odd character, so it is tested separately; it must come out as '' or
  // the shell would see no argument at all.
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string_view::npos) return std::string(word);
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // added and the quoting opened again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

constexpr const char* kHexDigits = "0123456789ABCDEF";

}  // namespace

const ByteFlags* MisdrawnBytes(std::int16_t code_page) {
  const CodePageMeaning* meaning = MeaningOf(code_page);
  return meaning == nullptr ? nullptr : &meaning->misdrawn;
}

std::string_view MeantCharacter(std::int16_t code_page, unsigned char byte) {
  const CodePageMeaning* meaning = MeaningOf(code_page);
  return meaning == nullptr ? std::string_view() : UpperName(meaning->meant, byte);
}

std::string_view DrawnGlyph(std::int16_t code_page, unsigned char byte) {
  const CodePageMeaning* meaning = MeaningOf(code_page);
  return meaning == nullptr ? std::string_view() : UpperName(meaning->drawn, byte);
}

std::string_view RealCodePageName(std::int16_t code_page) {
  const CodePageMeaning* meaning = MeaningOf(code_page);
  return meaning == nullptr ? std::string_view() : meaning->real_name;
}

// The code page must be 1 to 3, since the real name also goes into the iconv command. The first
// entry of bytes must be the one found on first_line, as the line number is attached to that entry
// alone.
std::string MisdrawnBytesNote(std::int16_t code_page, const std::vector<unsigned char>& bytes,
                              std::size_t first_line, std::string_view text_name) {
  const std::string real_name(RealCodePageName(code_page));
  std::string note = "Note: in " + real_name + " this text means other characters than the ones drawn: ";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = bytes[i];
    if (i > 0) note += ", ";
    note += "byte ";
    // The high four bits come first, then the low four, so 242 is written F2.
    note += kHexDigits[byte >> 4];
    note += kHexDigits[byte & 0xF];
    note += "h is ";
    note += MeantCharacter(code_page, byte);
    note += ", drawn as ";
    note += DrawnGlyph(code_page, byte);
    if (i == 0) note += " (first on line " + std::to_string(first_line) + ")";
  }
  // The host form reads UTF-8 from its standard input and draws every
  // character with its own glyph.
  std::string picture(text_name);
  const std::size_t dot = picture.rfind('.');
  // Only a dot in the last part of the path starts an extension, and a leading dot does not. So
  // notes/letter.txt gives notes/letter.png, a.d/letter gives a.d/letter.png, and .txt gives
  // .txt.png.
  if (dot != std::string::npos && dot > 0 && picture.find('/', dot) == std::string::npos) picture.erase(dot);
  picture += ".png";
  // Both file names go through ShellWord, so that a name with spaces stays one word when the
  // command is pasted.
  note += ". To draw it as meant: iconv -f " + real_name + " -t UTF-8 " + ShellWord(text_name) +
          " | pagima -o " + ShellWord(picture) + " -\n";
  return note;
}

}  // namespace pagima
