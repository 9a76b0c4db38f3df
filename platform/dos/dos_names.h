// How host file names appear as DOS names, and how DOS compares and matches
// them. Pure functions over byte strings; DOS names are CP866.
//
// A host name that is already a valid 8.3 name once its ASCII letters are
// upper-cased appears as itself (upper-cased). A UTF-8 name whose letters
// all exist in CP866 appears in CP866 when it then fits 8.3; its Cyrillic
// letters keep their case. Every other name gets a short alias: its first
// letters, "~N" and the first three letters of its extension.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
// letters, digits, ! # $ % & ' ( ) - @ ^ _ ` { } ~ and the CP866 letters.
bool IsDosNameChar(std::uint8_t c);

// A name of 1 to 8 name characters, optionally followed by "." and 1 to 3
// extension characters, all accepted by IsDosNameChar after upper-casing.
bool IsValidShortName(std::string_view name);

// "*" or "?" anywhere in the text.
bool HasWildcards(std::string_view text);

// The DOS name a host name has without an alias, if any: the CP866 form of
// the UTF-8 name with its ASCII letters upper-cased, when that is a valid
// 8.3 name.
std::optional<std::string> NaturalDosName(std::string_view host_name);

// The n-th short alias of a host name (n from 1): the first letters of the
// name before its last dot (leading dots, blanks and inner dots dropped,
// characters DOS refuses written as "_", ASCII upper-cased), "~n", and "."
// with the first three letters of the last extension when there is one.
// The whole alias has at most 8 + 1 + 3 characters.
std::string ShortAlias(std::string_view host_name, int n);

// The DOS names of the entries of one directory, in the order given. A host
// name keeps its natural DOS name unless an earlier entry has already taken
// that name (compared with FoldDosName); the others get the lowest alias
// number that is still free. The same list always gives the same names.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& host_names);

// DOS wildcard matching of an 8.3 name (or "." / "..") against a mask. The
// mask is compared field by field, name (8) and extension (3): "*" fills the
// rest of its field with "?", "?" matches any character or the end of the
// field, other characters match themselves case-insensitively. So "*.*"
// matches every name, extension or not; "*" and "noext." match only names
// without extension. A mask that does not fit 8.3 matches nothing.
bool MatchesDosMask(std::string_view mask, std::string_view name);

}  // namespace pagima
