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

bool IsCp866Letter(std::uint8_t c) { return (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF7); }

char FoldChar(char ch) {
  const auto c = static_cast<std::uint8_t>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 0xA0 && c <= 0xAF) return static_cast<char>(c - 0x20);  // а..п
  if (c >= 0xE0 && c <= 0xEF) return static_cast<char>(c - 0x50);  // р..я
  if (c >= 0xF0 && c <= 0xF7) return static_cast<char>(c & 0xFE);  // ё є ї ў
  return ch;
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
  // Every character CP866 has stays; every other one becomes one "_".
  const std::string chars = Utf8ToCp866Substituting(name, '_');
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

// Splits an 8.3 name at its first dot; "." and ".." are all name.
void SplitName(std::string_view name, std::string_view& base, std::string_view& extension) {
  const std::size_t dot = name.find('.');
  if (name == "." || name == ".." || dot == std::string_view::npos) {
    base = name;
    extension = {};
  } else {
    base = name.substr(0, dot);
    extension = name.substr(dot + 1);
  }
}

// One field of a mask in fixed width: "*" fills the rest with "?", the end
// pads with blanks. Nothing when the characters before "*" do not fit.
std::optional<std::string> MaskField(std::string_view part, std::size_t width) {
  std::string field;
  for (char ch : part) {
    if (ch == '*') {
      field.resize(width, '?');
      return field;
    }
    if (field.size() == width) return std::nullopt;
    field += ch;
  }
  field.resize(width, ' ');
  return field;
}

bool FieldMatches(const std::string& mask_field, std::string_view name_part, std::size_t width) {
  if (name_part.size() > width) return false;
  for (std::size_t i = 0; i < width; ++i) {
    if (mask_field[i] == '?') continue;
    const char c = i < name_part.size() ? name_part[i] : ' ';
    if (FoldChar(mask_field[i]) != FoldChar(c)) return false;
  }
  return true;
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
  if (c < 0x80) return kAsciiNameChars.find(static_cast<char>(c)) != std::string_view::npos;
  return IsCp866Letter(c);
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
  const auto cp866 = Utf8ToCp866(host_name);
  if (!cp866) return std::nullopt;
  std::string name = AsciiUpper(*cp866);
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

// The DOS name of an entry whose stem holds `part`.
std::string DosNameOf(const std::string& part, const AliasParts& parts) {
  return parts.extension.empty() ? part : part + "." + parts.extension;
}

}  // namespace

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

void DirectoryNames::Update(const std::vector<std::string>& host_names) {
  const std::unordered_set<std::string> present(host_names.begin(), host_names.end());
  std::vector<std::string> gone;
  for (const auto& [host, dos] : dos_of_host_) {
    if (present.count(host) == 0) gone.push_back(host);
  }
  for (const std::string& host : gone) Remove(host);
  NameNew(host_names);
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

void DirectoryNames::Add(const std::string& host_name) {
  NameNew({host_name});
}

void DirectoryNames::Remove(const std::string& host_name) {
  const auto found = dos_of_host_.find(host_name);
  if (found == dos_of_host_.end()) return;
  host_of_folded_.erase(FoldDosName(found->second));
  dos_of_host_.erase(found);
}

void DirectoryNames::RenameKeepingDosName(const std::string& from, const std::string& to) {
  const auto found = dos_of_host_.find(from);
  if (found == dos_of_host_.end()) return Add(to);
  const std::string dos = found->second;
  Remove(from);
  const std::string key(HostStem(to));
  if (part_of_key_.count(key) == 0) Hold(key, dos.substr(0, dos.find('.')));
  if (host_of_folded_.count(FoldDosName(dos)) != 0) return Add(to);
  host_of_folded_[FoldDosName(dos)] = to;
  dos_of_host_[to] = dos;
}

const std::string* DirectoryNames::HostOf(std::string_view dos_name) const {
  const auto found = host_of_folded_.find(FoldDosName(dos_name));
  return found == host_of_folded_.end() ? nullptr : &found->second;
}

const std::string* DirectoryNames::DosOf(const std::string& host_name) const {
  const auto found = dos_of_host_.find(host_name);
  return found == dos_of_host_.end() ? nullptr : &found->second;
}

std::optional<std::string> DirectoryNames::HostNameForNew(std::string_view dos_name) const {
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

std::vector<std::string> AssignDosNames(const std::vector<std::string>& host_names) {
  DirectoryNames names;
  names.Update(host_names);
  std::vector<std::string> out;
  out.reserve(host_names.size());
  for (const std::string& host : host_names) out.push_back(*names.DosOf(host));
  return out;
}

bool MatchesDosMask(std::string_view mask, std::string_view name) {
  if (mask == "." || mask == "..") return mask == name;
  if (mask.empty() || name.empty()) return false;
  const std::size_t dot = mask.find('.');
  const std::string_view mask_base = mask.substr(0, dot);
  const std::string_view mask_extension =
      dot == std::string_view::npos ? std::string_view() : mask.substr(dot + 1);
  if (mask_extension.find('.') != std::string_view::npos) return false;
  const auto base_field = MaskField(mask_base, kNameWidth);
  const auto extension_field = MaskField(mask_extension, kExtensionWidth);
  if (!base_field || !extension_field) return false;

  std::string_view base;
  std::string_view extension;
  SplitName(name, base, extension);
  return FieldMatches(*base_field, base, kNameWidth) && FieldMatches(*extension_field, extension, kExtensionWidth);
}

}  // namespace pagima
