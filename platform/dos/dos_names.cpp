#include "platform/dos/dos_names.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "platform/cp866.h"

namespace pagima {

namespace {

constexpr std::size_t kNameWidth = 8;
constexpr std::size_t kExtensionWidth = 3;
constexpr std::string_view kAsciiNameChars = "!#$%&'()-@^_`{}~";

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<std::uint8_t>(ch) < 0x80; });
}

char FoldChar(char ch) {
  const auto c = static_cast<std::uint8_t>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 0xA0 && c <= 0xAF) return static_cast<char>(c - 0x20);  // а..п
  if (c >= 0xE0 && c <= 0xEF) return static_cast<char>(c - 0x50);  // р..я
  if (c >= 0xF0 && c <= 0xF7) return static_cast<char>(c & 0xFE);  // ё є ї ў
  return ch;
}

// The plain Latin reading of the letters an alias is made of. Cyrillic
// letters are transliterated by one table (Ъ and Ь are silent); Latin
// letters with diacritics lose them. Capitals and small letters read alike.
struct Reading {
  char32_t letter;
  const char* plain;
};
constexpr Reading kReadings[] = {
    {U'А', "A"},   {U'Б', "B"},    {U'В', "V"},  {U'Г', "G"},  {U'Д', "D"},  {U'Е', "E"},  {U'Ё', "E"},
    {U'Ж', "ZH"},  {U'З', "Z"},    {U'И', "I"},  {U'Й', "Y"},  {U'К', "K"},  {U'Л', "L"},  {U'М', "M"},
    {U'Н', "N"},   {U'О', "O"},    {U'П', "P"},  {U'Р', "R"},  {U'С', "S"},  {U'Т', "T"},  {U'У', "U"},
    {U'Ф', "F"},   {U'Х', "KH"},   {U'Ц', "TS"}, {U'Ч', "CH"}, {U'Ш', "SH"}, {U'Щ', "SHCH"}, {U'Ъ', ""},
    {U'Ы', "Y"},   {U'Ь', ""},     {U'Э', "E"},  {U'Ю', "YU"}, {U'Я', "YA"}, {U'Є', "YE"}, {U'І', "I"},
    {U'Ї', "YI"},  {U'Ў', "U"},    {U'Ґ', "G"},
    {U'À', "A"},   {U'Á', "A"},    {U'Â', "A"},  {U'Ã', "A"},  {U'Ä', "A"},  {U'Å', "A"},  {U'Æ', "AE"},
    {U'Ç', "C"},   {U'È', "E"},    {U'É', "E"},  {U'Ê', "E"},  {U'Ë', "E"},  {U'Ì', "I"},  {U'Í', "I"},
    {U'Î', "I"},   {U'Ï', "I"},    {U'Ð', "D"},  {U'Ñ', "N"},  {U'Ò', "O"},  {U'Ó', "O"},  {U'Ô', "O"},
    {U'Õ', "O"},   {U'Ö', "O"},    {U'Ø', "O"},  {U'Ù', "U"},  {U'Ú', "U"},  {U'Û', "U"},  {U'Ü', "U"},
    {U'Ý', "Y"},   {U'Þ', "TH"},   {U'ß', "SS"}, {U'Ÿ', "Y"},  {U'Œ', "OE"}, {U'Ĳ', "IJ"}, {U'ĸ', "K"},
    {U'ſ', "S"},
};
// The rest of Latin Extended-A: runs of capital and small letters that
// share one plain letter.
struct PairedRun {
  char32_t first;
  char32_t last;
  const char* plain;
};
constexpr PairedRun kPairedRuns[] = {
    {U'Ā', U'ą', "A"}, {U'Ć', U'č', "C"}, {U'Ď', U'đ', "D"}, {U'Ē', U'ě', "E"}, {U'Ĝ', U'ģ', "G"},
    {U'Ĥ', U'ħ', "H"}, {U'Ĩ', U'ı', "I"}, {U'Ĵ', U'ĵ', "J"}, {U'Ķ', U'ķ', "K"}, {U'Ĺ', U'ł', "L"},
    {U'Ń', U'ŋ', "N"}, {U'Ō', U'ő', "O"}, {U'Ŕ', U'ř', "R"}, {U'Ś', U'š', "S"}, {U'Ţ', U'ŧ', "T"},
    {U'Ũ', U'ų', "U"}, {U'Ŵ', U'ŵ', "W"}, {U'Ŷ', U'ŷ', "Y"}, {U'Ź', U'ž', "Z"},
};

// The capital of a Cyrillic or Latin-1 small letter; other characters as
// they are.
char32_t CapitalOf(char32_t c) {
  if (c >= U'а' && c <= U'я') return c - (U'а' - U'А');
  if (c >= U'ѐ' && c <= U'џ') return c - (U'ѐ' - U'Ѐ');
  if (c == U'ґ') return U'Ґ';
  if (c >= U'à' && c <= U'þ' && c != U'÷') return c - (U'à' - U'À');
  if (c == U'ÿ') return U'Ÿ';
  if (c == U'œ') return U'Œ';
  if (c == U'ĳ') return U'Ĳ';
  return c;
}

// The plain reading of one character that is not ASCII, or null.
const char* PlainOf(char32_t c) {
  const char32_t capital = CapitalOf(c);
  for (const Reading& reading : kReadings) {
    if (reading.letter == capital || reading.letter == c) return reading.plain;
  }
  for (const PairedRun& run : kPairedRuns) {
    if (c >= run.first && c <= run.last) return run.plain;
  }
  return nullptr;
}

// A UTF-8 name in plain ASCII: ASCII stays, letters with a plain reading
// get it, and every other character, or a byte that begins no valid UTF-8
// character, becomes one "_" (with the continuation bytes after it).
std::string PlainReading(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const std::optional<char32_t> c = cp866_detail::DecodeUtf8(name, pos);
    if (!c) {
      ++pos;
      while (pos < name.size() && (static_cast<std::uint8_t>(name[pos]) & 0xC0) == 0x80) ++pos;
      out += '_';
    } else if (*c < 0x80) {
      out += static_cast<char>(*c);
    } else if (const char* plain = PlainOf(*c)) {
      out += plain;
    } else {
      out += '_';
    }
  }
  return out;
}

// Alias characters of one part of a name: blanks and dots dropped, ASCII
// upper-cased, refused characters as "_".
std::string AliasChars(std::string_view part) {
  std::string out;
  for (char ch : part) {
    if (ch == ' ' || ch == '.') continue;
    const char upper = AsciiUpper(ch);
    out += IsDosNameChar(static_cast<std::uint8_t>(upper)) ? upper : '_';
  }
  return out;
}

// The characters an alias takes from a host name, before the number goes in.
struct AliasParts {
  std::string base;
  std::string extension;  // at most three characters
};

AliasParts AliasPartsOf(std::string_view host_name) {
  std::string_view name = host_name;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const std::string chars = PlainReading(name);
  const std::size_t dot = chars.rfind('.');
  AliasParts parts;
  parts.base = AliasChars(std::string_view(chars).substr(0, dot));
  if (dot != std::string::npos) parts.extension = AliasChars(std::string_view(chars).substr(dot + 1));
  if (parts.extension.size() > kExtensionWidth) parts.extension.resize(kExtensionWidth);
  return parts;
}

std::string NumberedAlias(const AliasParts& parts, int n) {
  std::string tail(1, '~');
  tail += std::to_string(n);
  const std::size_t keep = tail.size() < kNameWidth ? kNameWidth - tail.size() : 0;
  std::string alias = parts.base.empty() && keep > 0 ? std::string(1, '_') : parts.base.substr(0, keep);
  alias += tail;
  if (!parts.extension.empty()) {
    alias += '.';
    alias += parts.extension;
  }
  return alias;
}

// --- Masks ---
//
// A mask is matched as Windows matches one: "*" stands for any run of
// characters, dots included, "?" for exactly one character, and every other
// character for itself in either case (ASCII, Cyrillic and Latin-1
// letters). "*.*" matches every name. A mask ending in "." whose rest holds
// no dot matches the names without a dot that the rest matches ("*." the
// names without extension, "readme." the file README); after a mask with a
// dot of its own the final dots are not significant ("*.txt." is "*.txt").
// A mask ending in "." and stars matches a name without an extension as
// well ("a.*" matches "a"). "." and ".." match only themselves.

constexpr char32_t kNoCharacter = 0xFFFFFFFF;  // a byte that begins no UTF-8 character

char32_t FoldedCodePoint(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - (U'a' - U'A');
  return CapitalOf(c);
}

// The characters of a name as folded code points, one after another.
struct NameText {
  std::string_view text;
  bool utf8 = false;  // else CP866

  std::size_t size() const { return text.size(); }
  // The folded character at `pos`; `pos` moves past it.
  char32_t Next(std::size_t& pos) const {
    if (!utf8) return FoldedCodePoint(Cp866ToCodePoint(static_cast<std::uint8_t>(text[pos++])));
    const std::optional<char32_t> c = cp866_detail::DecodeUtf8(text, pos);
    if (c) return FoldedCodePoint(*c);
    ++pos;
    return kNoCharacter;
  }
};

// The pattern (CP866) against a whole name: after a mismatch the last "*"
// takes one character more.
bool PatternMatches(std::string_view pattern, const NameText& name) {
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t m = 0;
  std::size_t n = 0;
  std::size_t star = kNoStar;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (m < pattern.size() && pattern[m] == '*') {
      star = ++m;
      star_n = n;
      continue;
    }
    if (m < pattern.size()) {
      std::size_t after = n;
      const char32_t c = name.Next(after);
      if (pattern[m] == '?' || FoldedCodePoint(Cp866ToCodePoint(static_cast<std::uint8_t>(pattern[m]))) == c) {
        ++m;
        n = after;
        continue;
      }
    }
    if (star == kNoStar) return false;
    m = star;
    name.Next(star_n);
    n = star_n;
  }
  while (m < pattern.size() && pattern[m] == '*') ++m;
  return m == pattern.size();
}

struct Mask {
  std::string pattern;
  bool nothing = false;       // an empty mask
  bool everything = false;    // "*.*"
  bool itself = false;        // "." or "..": only that name
  bool no_extension = false;  // it ended in "." and has no other dot
  // The mask without its final "." and stars ("a" for "a.*"): a name that
  // it matches ends where that dot would stand.
  std::optional<std::string> without_dot_stars;
  // What the short name must hold for a match, as far as the mask tells:
  // its folded first character (0 when any), and its folded extension when
  // the mask ends in a dot and plain characters.
  char first = 0;
  std::optional<std::string> extension;
  // The characters after its last wildcard, upper-cased, when they are all
  // ASCII: a matching name ends in them.
  std::string ascii_tail;
};

Mask CompileMask(std::string_view mask) {
  Mask compiled;
  compiled.pattern = std::string(mask);
  if (mask.empty()) {
    compiled.nothing = true;
  } else if (mask == "." || mask == "..") {
    compiled.itself = true;
  } else if (mask == "*.*") {
    compiled.everything = true;
  } else {
    bool final_dot = false;
    while (compiled.pattern.size() > 1 && compiled.pattern.back() == '.') {
      compiled.pattern.pop_back();
      final_dot = true;
    }
    compiled.no_extension = final_dot && compiled.pattern.find('.') == std::string::npos;
    const std::size_t stars = compiled.pattern.find_last_not_of('*');
    if (stars != std::string::npos && stars + 1 < compiled.pattern.size() && compiled.pattern[stars] == '.' &&
        stars > 0) {
      compiled.without_dot_stars = compiled.pattern.substr(0, stars);
    }
  }
  const std::string& pattern = compiled.pattern;
  if (!pattern.empty() && pattern[0] != '*' && pattern[0] != '?') compiled.first = FoldChar(pattern[0]);
  const std::size_t last_wildcard = pattern.find_last_of("*?");
  const std::string_view after_wildcard =
      std::string_view(pattern).substr(last_wildcard == std::string::npos ? 0 : last_wildcard + 1);
  if (IsAscii(after_wildcard)) compiled.ascii_tail = AsciiUpper(after_wildcard);
  if (compiled.no_extension) {
    compiled.extension = std::string();
  } else if (const std::size_t dot = pattern.rfind('.'); dot != std::string::npos) {
    const std::string_view tail = std::string_view(pattern).substr(dot + 1);
    if (!HasWildcards(tail)) compiled.extension = FoldDosName(tail);
  }
  return compiled;
}

bool NameMatches(const Mask& mask, const NameText& name) {
  if (mask.no_extension && name.text.find('.') != std::string_view::npos) return false;
  // A quick look at the end first: only ASCII letters fold to ASCII ones,
  // so an ASCII tail ends a name in its bytes, in either encoding.
  const std::string& tail = mask.ascii_tail;
  if (tail.size() > name.text.size()) return false;
  const std::string_view end = name.text.substr(name.text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (AsciiUpper(end[i]) != tail[i]) return false;
  }
  return PatternMatches(mask.pattern, name) ||
         (mask.without_dot_stars && PatternMatches(*mask.without_dot_stars, name));
}

bool MaskMatches(const Mask& mask, std::string_view long_name, std::string_view short_name) {
  if (mask.nothing) return false;
  if (mask.itself) return long_name == mask.pattern || short_name == mask.pattern;
  if (mask.everything) return true;
  return NameMatches(mask, {short_name, false}) || NameMatches(mask, {long_name, true});
}

// Whether a short name of an entry could match, from what is known of it
// before it is named: its folded first character and extension.
bool ShortNameCouldMatch(const Mask& mask, char first, std::string_view extension) {
  if (mask.nothing) return false;
  if (mask.itself || mask.everything) return true;
  if (mask.first != 0 && mask.first != first) return false;
  return !mask.extension || *mask.extension == extension;
}

}  // namespace

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = AsciiUpper(ch);
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

std::string FoldDosName(std::string_view name) {
  std::string out(name);
  for (char& ch : out) ch = FoldChar(ch);
  return out;
}

bool IsDosNameChar(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c < 0x80 && kAsciiNameChars.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsValidShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > kNameWidth) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > kExtensionWidth)) return false;
  for (char ch : base) {
    if (!IsDosNameChar(static_cast<std::uint8_t>(ch))) return false;
  }
  for (char ch : extension) {
    if (!IsDosNameChar(static_cast<std::uint8_t>(ch))) return false;
  }
  return true;
}

bool HasWildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

std::optional<std::string> NaturalDosName(std::string_view host_name) {
  // Only ASCII names keep their own: every name given out is one the path
  // checks accept.
  if (!IsAscii(host_name)) return std::nullopt;
  std::string name = AsciiUpper(host_name);
  if (!IsValidShortName(name)) return std::nullopt;
  return name;
}

std::string ShortAlias(std::string_view host_name, int n) { return NumberedAlias(AliasPartsOf(host_name), n); }

std::string_view HostStem(std::string_view host_name) {
  const std::size_t leading = std::min(host_name.find_first_not_of('.'), host_name.size());
  const std::size_t dot = host_name.rfind('.');
  if (dot == std::string_view::npos || dot < leading) return host_name;
  return host_name.substr(0, dot);
}

namespace {

// Keys of name parts that belong to one entry rather than to a stem begin
// with "/", which no host name holds.
constexpr char kEntryKeyMark = '/';
// The group of aliases whose name letters are all dropped ("_~1").
constexpr std::uint8_t kNoLetterGroup = '_';
// With this many names in one directory an alias number could pass six
// digits and lose its first letter; such a directory is named whole.
constexpr std::size_t kMostNamesInGroups = 400'000;

// The DOS name of an entry whose stem holds `part`.
std::string DosNameOf(const std::string& part, const AliasParts& parts) {
  return parts.extension.empty() ? part : part + "." + parts.extension;
}

// The group of a host name (the folded first letter of every name part its
// entry can get) and the folded extension of its DOS name, as AliasPartsOf
// gives them; without a copy for ASCII names.
struct Traits {
  std::uint8_t group = kNoLetterGroup;
  std::uint8_t extension_size = 0;
  char extension[3] = {};
};

char AliasChar(char ch) {
  const char upper = AsciiUpper(ch);
  return IsDosNameChar(static_cast<std::uint8_t>(upper)) ? upper : '_';
}

Traits TraitsOf(std::string_view host_name) {
  Traits traits;
  if (!IsAscii(host_name)) {
    const AliasParts parts = AliasPartsOf(host_name);
    if (!parts.base.empty()) traits.group = static_cast<std::uint8_t>(FoldChar(parts.base[0]));
    for (char ch : parts.extension) traits.extension[traits.extension_size++] = FoldChar(ch);
    return traits;
  }
  std::string_view name = host_name;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const std::size_t dot = name.rfind('.');
  for (char ch : name.substr(0, dot)) {
    if (ch == ' ' || ch == '.') continue;
    traits.group = static_cast<std::uint8_t>(AliasChar(ch));
    break;
  }
  if (dot == std::string_view::npos) return traits;
  for (char ch : name.substr(dot + 1)) {
    if (ch == ' ') continue;
    if (traits.extension_size == kExtensionWidth) break;
    traits.extension[traits.extension_size++] = AliasChar(ch);
  }
  return traits;
}

}  // namespace

DirectoryNames DirectoryNames::NamingEverything() {
  DirectoryNames names;
  names.everything_ = true;
  return names;
}

void DirectoryNames::Hold(const std::string& key, std::string part) {
  key_of_folded_part_[FoldDosName(part)] = key;
  part_of_key_[key] = std::move(part);
}

const std::string& DirectoryNames::NamePartOf(const std::string& key, const std::string& host_name) {
  if (const auto held = part_of_key_.find(key); held != part_of_key_.end()) return held->second;
  // The stem of a file made for an entry with a name part of its own
  // ("a b.texture.pcx" for "a b.texture") shares that part.
  if (const auto entry = part_of_key_.find(kEntryKeyMark + key); entry != part_of_key_.end()) return entry->second;
  // The lowest number free in this run; numbers below the counter are all
  // held, and a part once held stays held.
  const AliasParts parts = AliasPartsOf(host_name);
  int& n = next_number_[FoldDosName(NumberedAlias({parts.base, {}}, 1))];
  if (n == 0) n = 1;
  std::string part = NumberedAlias({parts.base, {}}, n);
  while (key_of_folded_part_.count(FoldDosName(part)) != 0) part = NumberedAlias({parts.base, {}}, ++n);
  ++n;
  Hold(key, std::move(part));
  return part_of_key_[key];
}

void DirectoryNames::Name(const std::string& host_name) {
  const AliasParts parts = AliasPartsOf(host_name);
  std::string dos = DosNameOf(NamePartOf(std::string(HostStem(host_name)), host_name), parts);
  if (host_of_folded_.count(FoldDosName(dos)) != 0) {
    // Another entry of the stem has the same DOS name already.
    dos = DosNameOf(NamePartOf(kEntryKeyMark + host_name, host_name), parts);
  }
  host_of_folded_[FoldDosName(dos)] = host_name;
  dos_of_host_[host_name] = std::move(dos);
}

void DirectoryNames::NameNew(const std::vector<std::string>& host_names) {
  std::vector<const std::string*> fresh;
  for (const std::string& host : host_names) {
    if (dos_of_host_.count(host) == 0) fresh.push_back(&host);
  }
  // Natural name parts first, so that an alias never takes the name of a
  // real 8.3 entry that comes later in the list.
  for (const std::string* host : fresh) {
    const std::string key(HostStem(*host));
    if (part_of_key_.count(key) != 0) continue;
    const auto natural = NaturalDosName(*host);
    if (!natural) continue;
    std::string part = natural->substr(0, natural->find('.'));
    if (key_of_folded_part_.count(FoldDosName(part)) == 0) Hold(key, std::move(part));
  }
  for (const std::string* host : fresh) {
    if (dos_of_host_.count(*host) == 0) Name(*host);
  }
}

void DirectoryNames::Drop(const std::string& host_name) {
  const auto found = dos_of_host_.find(host_name);
  if (found == dos_of_host_.end()) return;
  host_of_folded_.erase(FoldDosName(found->second));
  dos_of_host_.erase(found);
}

namespace {

// A slot of the host-name table: the index in seen_ plus one (0 when the
// slot is free) with the upper half of the name's hash, so that a probe
// looks at another name only when the hashes agree.
std::uint64_t Slot(std::size_t hash, std::uint32_t index) {
  return (static_cast<std::uint64_t>(hash) & 0xFFFF'FFFF'0000'0000ULL) | (index + 1);
}
std::uint32_t IndexOfSlot(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }
bool SameHash(std::uint64_t slot, std::size_t hash) {
  return (slot >> 32) == (static_cast<std::uint64_t>(hash) >> 32);
}

}  // namespace

void DirectoryNames::Rehash(std::size_t slots) {
  slots_.assign(slots, 0);
  const std::size_t mask = slots - 1;
  for (std::uint32_t i = 0; i < seen_.size(); ++i) {
    std::size_t slot = seen_[i].hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = Slot(seen_[i].hash, i);
  }
}

// The index of a host name in seen_, or seen_.size() when it was never seen.
std::uint32_t DirectoryNames::Find(std::string_view host_name, std::size_t hash) const {
  if (!slots_.empty()) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
      if (!SameHash(slots_[slot], hash)) continue;
      const std::uint32_t index = IndexOfSlot(slots_[slot]);
      if (HostAt(seen_[index]) == host_name) return index;
    }
  }
  return static_cast<std::uint32_t>(seen_.size());
}

std::uint32_t DirectoryNames::SeenOf(std::string_view host_name) const {
  return Find(host_name, std::hash<std::string_view>{}(host_name));
}

std::uint32_t DirectoryNames::SeenOrNew(std::string_view host_name) {
  const std::size_t hash = std::hash<std::string_view>{}(host_name);
  const std::uint32_t index = Find(host_name, hash);
  if (index != seen_.size()) return index;
  Seen& seen = seen_.emplace_back();
  seen.offset = names_.size();
  seen.size = static_cast<std::uint32_t>(host_name.size());
  names_.append(host_name);
  seen.hash = hash;
  const std::string_view host = HostAt(seen);
  const Traits traits = TraitsOf(host);
  seen.group = traits.group;
  seen.extension_size = traits.extension_size;
  std::copy(traits.extension, traits.extension + traits.extension_size, seen.extension);
  // A file named after an entry as a whole ("x y.texture.pcx") shares that
  // entry's name part; only when the entry's alias has no letters ("_~1")
  // does it lie in another group, and then the directory is named whole.
  // (A stem without a dot of its own has the entry's first letter.)
  const std::string_view stem = HostStem(host);
  const std::size_t leading = std::min(stem.find_first_not_of('.'), stem.size());
  if (stem.size() != host.size() && stem.find('.', leading) != std::string_view::npos &&
      TraitsOf(stem).group != traits.group) {
    crossing_ = true;
  }
  if (seen_.size() > kMostNamesInGroups) crossing_ = true;
  if (seen_.size() * 2 > slots_.size()) {
    Rehash(std::max<std::size_t>(64, slots_.size() * 2));
  } else {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = Slot(hash, index);
  }
  return index;
}

// Replayed as the changes came: each step's removals, then its new names
// in the step's order, so that they are named as they would have been had
// the group been named all along.
void DirectoryNames::NameGroup(std::uint8_t group) {
  if (IsNamed(group)) return;
  named_[group] = true;
  const std::vector<Pending> changes = std::move(pending_[group]);
  pending_[group].clear();
  std::vector<const Pending*> added;
  std::vector<std::string> batch;
  for (std::size_t i = 0; i < changes.size();) {
    if (!changes[i].added) {
      Drop(std::string(HostAt(seen_[changes[i++].seen])));
      continue;
    }
    added.clear();
    const std::uint32_t step = changes[i].step;
    for (; i < changes.size() && changes[i].added && changes[i].step == step; ++i) added.push_back(&changes[i]);
    if (added.front()->by_host_name) {
      std::sort(added.begin(), added.end(),
                [&](const Pending* a, const Pending* b) { return HostAt(seen_[a->seen]) < HostAt(seen_[b->seen]); });
    } else {
      std::sort(added.begin(), added.end(), [](const Pending* a, const Pending* b) { return a->position < b->position; });
    }
    batch.clear();
    for (const Pending* change : added) batch.emplace_back(HostAt(seen_[change->seen]));
    NameNew(batch);
  }
}

// The group of aliases without letters goes first: the only names of one
// group that depend on another's are those of files named after such an
// entry (see SeenOrNew).
void DirectoryNames::NameEverything() {
  NameGroup(kNoLetterGroup);
  for (std::size_t group = 0; group < kGroups; ++group) NameGroup(static_cast<std::uint8_t>(group));
}

void DirectoryNames::GoWhole() {
  if (everything_ || !crossing_) return;
  NameEverything();
  everything_ = true;
}

void DirectoryNames::Update(const std::vector<std::string>& host_names, Order order) {
  std::vector<std::string_view> views(host_names.begin(), host_names.end());
  UpdateFrom(views, order);
}

void DirectoryNames::UpdatePacked(std::string_view host_names, Order order) {
  std::vector<std::string_view> views;
  views.reserve(present_);
  for (std::size_t start = 0; start < host_names.size();) {
    const std::size_t end = std::min(host_names.find('\0', start), host_names.size());
    views.push_back(host_names.substr(start, end - start));
    start = end + 1;
  }
  UpdateFrom(views, order);
}

void DirectoryNames::UpdateFrom(const std::vector<std::string_view>& host_names, Order order) {
  ++step_;
  // Room for a first reading of a large directory at once.
  if (seen_.empty()) {
    seen_.reserve(host_names.size());
    std::size_t bytes = 0;
    for (const std::string_view host : host_names) bytes += host.size();
    names_.reserve(bytes);
    std::size_t slots = 64;
    while (slots < host_names.size() * 2 + 2) slots *= 2;
    Rehash(slots);
  }
  const bool by_host_name = order == Order::kHostName;
  std::vector<std::uint32_t> fresh;
  std::vector<std::uint32_t> positions;
  fresh.reserve(host_names.size());
  positions.reserve(host_names.size());
  for (std::size_t position = 0; position < host_names.size(); ++position) {
    const std::uint32_t index = SeenOrNew(host_names[position]);
    Seen& seen = seen_[index];
    if (seen.listed == step_) continue;
    seen.listed = step_;
    if (seen.present) continue;
    fresh.push_back(index);
    positions.push_back(static_cast<std::uint32_t>(position));
  }
  GoWhole();
  std::vector<std::string> now;
  for (std::uint32_t index = 0; index < seen_.size(); ++index) {
    Seen& seen = seen_[index];
    if (!seen.present || seen.listed == step_) continue;
    seen.present = false;
    --present_;
    if (IsNamed(seen.group)) {
      Drop(std::string(HostAt(seen)));
    } else {
      pending_[seen.group].push_back({false, false, step_, index, 0});
    }
  }
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    Seen& seen = seen_[fresh[i]];
    seen.present = true;
    ++present_;
    if (IsNamed(seen.group)) {
      now.emplace_back(HostAt(seen));
    } else {
      pending_[seen.group].push_back({true, by_host_name, step_, fresh[i], positions[i]});
    }
  }
  if (by_host_name) std::sort(now.begin(), now.end());
  NameNew(now);
}

void DirectoryNames::Add(const std::string& host_name) {
  ++step_;
  const std::uint32_t index = SeenOrNew(host_name);
  GoWhole();
  Seen& seen = seen_[index];
  if (seen.present) return;
  seen.present = true;
  ++present_;
  if (IsNamed(seen.group)) {
    NameNew({host_name});
  } else {
    pending_[seen.group].push_back({true, false, step_, index, 0});
  }
}

void DirectoryNames::Remove(const std::string& host_name) {
  const std::uint32_t index = SeenOf(host_name);
  if (index == seen_.size() || !seen_[index].present) return;
  ++step_;
  Seen& seen = seen_[index];
  seen.present = false;
  --present_;
  if (IsNamed(seen.group)) {
    Drop(host_name);
  } else {
    pending_[seen.group].push_back({false, false, step_, index, 0});
  }
}

void DirectoryNames::RenameKeepingDosName(const std::string& from, const std::string& to) {
  const std::uint32_t from_index = SeenOf(from);
  if (from_index == seen_.size() || !seen_[from_index].present) return Add(to);
  NameGroup(seen_[from_index].group);
  const std::string dos = dos_of_host_.at(from);
  Remove(from);
  const std::uint32_t to_index = SeenOrNew(to);
  // The new name keeps the DOS name, so it must lie in that name's group.
  if (seen_[to_index].group != static_cast<std::uint8_t>(FoldChar(dos[0]))) crossing_ = true;
  GoWhole();
  NameGroup(seen_[to_index].group);
  const std::string key(HostStem(to));
  if (part_of_key_.count(key) == 0) Hold(key, dos.substr(0, dos.find('.')));
  if (seen_[to_index].present || host_of_folded_.count(FoldDosName(dos)) != 0) return Add(to);
  ++step_;
  seen_[to_index].present = true;
  ++present_;
  host_of_folded_[FoldDosName(dos)] = to;
  dos_of_host_[to] = dos;
}

const std::string* DirectoryNames::HostOf(std::string_view dos_name) {
  if (dos_name.empty()) return nullptr;
  NameGroup(static_cast<std::uint8_t>(FoldChar(dos_name[0])));
  const auto found = host_of_folded_.find(FoldDosName(dos_name));
  return found == host_of_folded_.end() ? nullptr : &found->second;
}

const std::string* DirectoryNames::HostInOtherCase(std::string_view name) {
  if (name.empty() || HasWildcards(name)) return nullptr;
  const Seen* found = nullptr;
  for (const Seen& seen : seen_) {
    if (!seen.present || !PatternMatches(name, {HostAt(seen), true})) continue;
    if (found) return nullptr;
    found = &seen;
  }
  if (!found) return nullptr;
  NameGroup(found->group);
  const auto named = dos_of_host_.find(std::string(HostAt(*found)));
  return named == dos_of_host_.end() ? nullptr : &named->first;
}

const std::string* DirectoryNames::DosOf(const std::string& host_name) {
  const std::uint32_t index = SeenOf(host_name);
  if (index == seen_.size() || !seen_[index].present) return nullptr;
  NameGroup(seen_[index].group);
  const auto found = dos_of_host_.find(host_name);
  return found == dos_of_host_.end() ? nullptr : &found->second;
}

std::optional<std::string> DirectoryNames::HostNameForNew(std::string_view dos_name) {
  if (!dos_name.empty()) NameGroup(static_cast<std::uint8_t>(FoldChar(dos_name[0])));
  const std::size_t dot = dos_name.find('.');
  const auto stem = key_of_folded_part_.find(FoldDosName(dos_name.substr(0, dot)));
  if (stem == key_of_folded_part_.end()) return Cp866ToUtf8(dos_name);
  // The part of one entry: a new file is named after that entry as a whole.
  const bool entry = stem->second.front() == kEntryKeyMark;
  const std::string key = entry ? stem->second.substr(1) : stem->second;
  std::string host = key;
  if (dot != std::string_view::npos) host += Cp866ToUtf8(dos_name.substr(dot));
  // A stem with a dot of its own cannot go without an extension.
  if (HostStem(host) != key) return std::nullopt;
  return host;
}

// Only the groups that hold a present entry whose long name matches, or
// whose first letter and extension the mask accepts, are named.
std::vector<const DirectoryNames::Named*> DirectoryNames::Matching(std::string_view mask) {
  std::vector<const Named*> out;
  if (mask == "." || mask == "..") return out;
  const Mask compiled = CompileMask(mask);
  if (compiled.nothing) return out;
  if (!HasWildcards(mask)) {
    // A plain name is the one entry that holds it as its DOS name, else
    // the one with exactly that host name: two host names may differ in
    // letter case only.
    const std::string name = compiled.pattern;
    const std::string* host = HostOf(name);
    const std::string as_host = Cp866ToUtf8(name);
    if (!host && DosOf(as_host)) host = &as_host;
    if (host) out.push_back(&*dos_of_host_.find(*host));
    return out;
  }
  if (!everything_) {
    std::vector<bool> wanted(kGroups, false);
    for (const Seen& seen : seen_) {
      if (!seen.present || IsNamed(seen.group) || wanted[seen.group]) continue;
      if (!ShortNameCouldMatch(compiled, static_cast<char>(seen.group),
                               std::string_view(seen.extension, seen.extension_size)) &&
          !NameMatches(compiled, {HostAt(seen), true})) {
        continue;
      }
      wanted[seen.group] = true;
    }
    if (wanted[kNoLetterGroup]) NameGroup(kNoLetterGroup);
    for (std::size_t group = 0; group < kGroups; ++group) {
      if (wanted[group]) NameGroup(static_cast<std::uint8_t>(group));
    }
  }
  for (const Named& named : dos_of_host_) {
    if (MaskMatches(compiled, named.first, named.second)) out.push_back(&named);
  }
  return out;
}

const std::map<std::string, std::string>& DirectoryNames::Entries() {
  NameEverything();
  return dos_of_host_;
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& host_names) {
  DirectoryNames names;
  names.Update(host_names);
  std::vector<std::string> out;
  out.reserve(host_names.size());
  for (const std::string& host : host_names) out.push_back(*names.DosOf(host));
  return out;
}

bool MatchesMask(std::string_view mask, std::string_view long_name, std::string_view short_name) {
  return MaskMatches(CompileMask(mask), long_name, short_name);
}

bool MatchesDosMask(std::string_view mask, std::string_view name) { return MatchesMask(mask, Cp866ToUtf8(name), name); }

}  // namespace pagima
