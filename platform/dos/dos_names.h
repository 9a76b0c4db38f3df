// How host file names appear as DOS names, and how DOS compares and matches
// them. Pure functions over byte strings, and the naming of one directory
// over a run (DirectoryNames); DOS names are CP866 and hold only the
// characters the path checks accept.
//
// A host name that is already a valid 8.3 name once its ASCII letters are
// upper-cased appears as itself (upper-cased). Every other name gets a
// short alias: the plain reading of its first letters (Cyrillic
// transliterated, "Документы" is DOKUME~1; Latin letters without their
// diacritics, "Größe" is GROSSE~1; other characters "_"), "~N" and the
// first three letters of its extension; the entries of one stem share the
// part before the dot.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pagima {

// Upper- or lower-cases the ASCII letters only.
constexpr char AsciiUpper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);

// Upper-cases ASCII and CP866 Cyrillic letters: two names are the same DOS
// name when their folds are equal.
std::string FoldDosName(std::string_view name);

// A character DOS accepts in a file name, compared after upper-casing:
// the ASCII letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool IsDosNameChar(std::uint8_t c);

// A name of 1 to 8 name characters, optionally followed by "." and 1 to 3
// extension characters, all accepted by IsDosNameChar after upper-casing.
bool IsValidShortName(std::string_view name);

// "*" or "?" anywhere in the text.
bool HasWildcards(std::string_view text);

// The DOS name a host name has without an alias, if any: an ASCII name
// with its letters upper-cased, when that is a valid 8.3 name.
std::optional<std::string> NaturalDosName(std::string_view host_name);

// The n-th short alias of a host name (n from 1): the first letters of the
// plain reading of the name before its last dot (leading dots, blanks and
// inner dots dropped, Cyrillic transliterated, Latin letters without
// diacritics, every other character DOS refuses written as "_", upper-
// cased), "~n", and "."
// with the first three letters of the last extension when there is one.
// The whole alias has at most 8 + 1 + 3 characters.
std::string ShortAlias(std::string_view host_name, int n);

// The stem of a host name: the name without its last extension. Leading
// dots belong to the stem (".profile" is all stem, "a.tar.gz" is "a.tar").
std::string_view HostStem(std::string_view host_name);

// The DOS names of one host directory's entries over a whole run.
//
// An entry's DOS name is the name part of its stem followed by "." and the
// first three letters of its extension (as ShortAlias writes them). All
// entries of one stem share the name part and different stems get
// different ones, so "Letter to mom.txt" and "Letter to mom.pcx" are
// LETTER~1.TXT and LETTER~1.PCX while "Letterhead.pcx" is LETTER~2.PCX.
// A stem gets its name part the first time it is seen: its natural one
// (the stem itself, upper-cased) when one of its entries is a valid 8.3
// name and no other stem holds that part, else the alias PREFIX~N with the
// lowest N that no stem holds. A stem keeps its name part for the run,
// also after all its entries are gone, so a DOS name never moves on to
// another entry. (Two entries of one stem whose extensions begin alike,
// "a b.text" and "a b.texture", cannot share: the later one gets a name
// part of its own, which it shares with the files named after it as a
// whole, "a b.texture.pcx".)
//
// Names are worked out only for the entries a question reaches. A name
// part always begins with the first letter of its entry's alias, so the
// entries are kept in groups by that letter, and no group's names depend
// on another's; a group is named when a question first reaches it, by
// replaying in order every change it has seen, so the names are exactly
// those that naming every entry at once would give. A search for "*.TXT"
// in a directory of 50,000 other entries names the group of the texts and
// only looks at the others' extensions.
class DirectoryNames {
 public:
  DirectoryNames() = default;
  // Names every entry as soon as it is seen (the reference the lazy naming
  // is compared with).
  static DirectoryNames NamingEverything();

  // The order in which the new names of an update are named.
  enum class Order { kAsGiven, kHostName };
  // Brings the names up to the directory's host names: names no longer
  // present are dropped, new ones named in the order given or in host-name
  // order (natural name parts first).
  void Update(const std::vector<std::string>& host_names, Order order = Order::kAsGiven);
  // The same, with the host names one after another, each ended by a NUL.
  void UpdatePacked(std::string_view host_names, Order order = Order::kAsGiven);
  void Add(const std::string& host_name);
  void Remove(const std::string& host_name);
  // An entry renamed to a name that differs only in letter case keeps its
  // DOS name.
  void RenameKeepingDosName(const std::string& from, const std::string& to);

  // The host name of the entry with a DOS name (compared with FoldDosName),
  // or null when no entry holds it. Valid until the next change.
  const std::string* HostOf(std::string_view dos_name);
  // The host name of the one present entry whose host name is `name`
  // (CP866, no wildcards) in other letter case; null when none is, or
  // more than one.
  const std::string* HostInOtherCase(std::string_view name);
  // The DOS name of an entry, or null when there is no such entry.
  const std::string* DosOf(const std::string& host_name);
  // The host name (UTF-8) that a new entry created under a valid 8.3 DOS
  // name that no entry holds gets: "<stem>.<extension>" when the name part
  // is a known stem's, with the extension as given, else the DOS name
  // itself; under the name part of one entry, "<that entry>.<extension>".
  // The new entry then has that DOS name. Nothing when no host name would
  // have it (a stem with a dot of its own, and a name without extension).
  std::optional<std::string> HostNameForNew(std::string_view dos_name);

  // Host name -> DOS name of the entries that match a mask by either name
  // (MatchesMask), in host-name order. Valid until the next change.
  using Named = std::pair<const std::string, std::string>;
  std::vector<const Named*> Matching(std::string_view mask);
  // Host name -> DOS name of every entry, in host-name order.
  const std::map<std::string, std::string>& Entries();

 private:
  // A host name seen in the run, present or gone, with what is needed to
  // know its group and whether a mask could reach it without naming it.
  struct Seen {
    std::size_t offset = 0;  // of the host name in names_
    std::uint32_t size = 0;
    std::size_t hash = 0;
    std::uint32_t listed = 0;  // the last update that listed it
    std::uint8_t group = 0;
    std::uint8_t extension_size = 0;
    char extension[3] = {};  // of its DOS name, folded
    bool present = false;
  };
  // A change a group has not been named for yet.
  struct Pending {
    bool added = false;  // else removed
    bool by_host_name = false;
    std::uint32_t step = 0;
    std::uint32_t seen = 0;
    std::uint32_t position = 0;  // in the update's list
  };
  static constexpr std::size_t kGroups = 256;

  // The index of a host name in seen_, seen_.size() when never seen.
  std::uint32_t Find(std::string_view host_name, std::size_t hash) const;
  std::uint32_t SeenOf(std::string_view host_name) const;
  std::uint32_t SeenOrNew(std::string_view host_name);
  std::string_view HostAt(const Seen& seen) const { return std::string_view(names_).substr(seen.offset, seen.size); }
  void UpdateFrom(const std::vector<std::string_view>& host_names, Order order);
  void Rehash(std::size_t slots);
  bool IsNamed(std::uint8_t group) const { return everything_ || named_[group]; }
  // Replays a group's changes; after it, the group is named as it changes.
  void NameGroup(std::uint8_t group);
  void NameEverything();
  // Names the whole directory from now on, once a name crosses groups.
  void GoWhole();
  void Added(std::uint32_t seen, std::vector<std::string>& now);
  void Gone(std::uint32_t seen);

  // The naming itself, over the named groups.
  const std::string& NamePartOf(const std::string& key, const std::string& host_name);
  void Hold(const std::string& key, std::string part);
  void Name(const std::string& host_name);
  // Names the entries of the list that have no DOS name yet, in the order given.
  void NameNew(const std::vector<std::string>& host_names);
  void Drop(const std::string& host_name);

  std::map<std::string, std::string> dos_of_host_;
  std::unordered_map<std::string, std::string> host_of_folded_;
  std::unordered_map<std::string, std::string> part_of_key_;         // stem key -> name part
  std::unordered_map<std::string, std::string> key_of_folded_part_;  // folded name part -> stem key
  std::unordered_map<std::string, int> next_number_;                 // folded first alias -> next N to try

  bool everything_ = false;
  bool crossing_ = false;  // a name seen whose naming crosses groups
  std::uint32_t step_ = 0;  // counts the changes
  std::size_t present_ = 0;
  std::vector<Seen> seen_;
  std::string names_;  // every host name seen, one after another
  std::vector<std::uint64_t> slots_;  // open addressing over seen_ (see Slot)
  std::vector<bool> named_ = std::vector<bool>(kGroups, false);
  std::vector<std::vector<Pending>> pending_ = std::vector<std::vector<Pending>>(kGroups);
};

// The DOS names of the entries of one directory, in the order of the list,
// as a fresh DirectoryNames gives them. The same list always gives the same
// names.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& host_names);

// Wildcard matching as Windows does it, of an entry's long (host, UTF-8)
// and short (DOS, CP866) name against a mask (CP866): the entry matches
// when either name does. "*" stands for any run of characters, dots
// included, "?" for exactly one, every other character for itself in
// either case (ASCII, Cyrillic and Latin-1 letters); "*.*" matches every
// name. A mask ending in "." whose rest holds no dot matches only names
// without a dot ("*." the names without extension, "readme." the file
// README); after a mask with a dot of its own, final dots are not
// significant ("*.txt." is "*.txt"). A final "." and stars also match the
// end of a name ("a.*" matches "a"). "." and ".." match only themselves.
bool MatchesMask(std::string_view mask, std::string_view long_name, std::string_view short_name);

// The same for a DOS name alone.
bool MatchesDosMask(std::string_view mask, std::string_view name);

}  // namespace pagima
