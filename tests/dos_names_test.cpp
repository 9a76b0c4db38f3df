/*
 * Checks the two-way mapping between host file names in UTF-8 and the 8.3 names a DOS program
 * sees. The first tests feed tables to the stateless helpers: a host name that fits 8.3 is merely
 * upper-cased, any other gets an alias with a "~n" tail. DirectoryNames adds memory to this, so
 * its tests replay steps on one directory and check which names stay put, which numbers get used,
 * and that lookups lead back to the host name. The last tests cover case folding and wildcard
 * masks, matched first against single names and then against a long and short name pair. Tests
 * share no mutable state, as each builds its own names.
 */
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/cp866.h"

namespace pagima {
namespace {

// A host name is its own DOS name only if upper-casing is the sole change needed. "abcdefgh.txt"
// fills all eight places and passes, while "abcdefghi.txt" is one over and is refused rather than
// cut. Shortening is left to ShortAlias.
TEST(DosNames, NaturalNamesOfHostNames) {
  struct Case {
    const char* host;
    // nullopt means that the host name cannot serve as it stands, so an alias has to be made for
    // it.
    std::optional<std::string> dos;
  };
  const Case cases[] = {
      {"readme.txt", "README.TXT"},
      {"README.TXT", "README.TXT"},
      {"Makefile", "MAKEFILE"},
      {"a", "A"},
      {"abcdefgh.txt", "ABCDEFGH.TXT"},
      {"x.c", "X.C"},
      {"$tmp~1.{a}", "$TMP~1.{A}"},
      {"Привет.txt", std::nullopt},     // only ASCII names are their own
      {"ёжик", std::nullopt},
      {"abcdefghi.txt", std::nullopt},  // name too long
      {"readme.text", std::nullopt},    // extension too long
      {"a.b.c", std::nullopt},          // two dots
      {"my file.txt", std::nullopt},    // blank
      {".profile", std::nullopt},       // leading dot
      {"noext.", std::nullopt},         // empty extension
      {"a+b.txt", std::nullopt},        // refused character
      {"a[1].txt", std::nullopt},
      {"Größe.txt", std::nullopt},      // letters CP866 lacks
      {"\xFF\xFE.txt", std::nullopt},   // not UTF-8
      {"Привет мир.txt", std::nullopt}, // Cyrillic but too long
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(NaturalDosName(c.host), c.dos) << c.host;
}

// Validity doesn't depend on upper case: "readme.txt" passes as typed. Wildcards, backslashes and
// an empty name part are refused, as are non-ASCII bytes, even where CP866 has a letter for them.
TEST(DosNames, ValidShortNames) {
  EXPECT_TRUE(IsValidShortName("readme.txt"));
  EXPECT_TRUE(IsValidShortName("A"));
  EXPECT_FALSE(IsValidShortName("\x8F\xE0\xA8.\xE2"));  // Cyrillic, which the path checks refuse
  EXPECT_FALSE(IsValidShortName(""));
  EXPECT_FALSE(IsValidShortName("."));
  EXPECT_FALSE(IsValidShortName(".txt"));
  EXPECT_FALSE(IsValidShortName("a*.txt"));
  EXPECT_FALSE(IsValidShortName("a?"));
  EXPECT_FALSE(IsValidShortName("a\\b"));
  // The explicit length keeps the embedded NUL in the string. Built from the literal alone it
  // would end at the NUL and become "a", which is a valid name.
  EXPECT_FALSE(IsValidShortName(std::string("a\0b", 3)));
  EXPECT_FALSE(IsValidShortName("\xB3x"));  // box drawing is not a letter
}

// The name part is cleaned first and cut afterwards. Blanks and inner or leading dots vanish,
// refused characters become "_", and letters are transliterated, sometimes to several: "Größe"
// gives GROSSE and "Щука" starts with SHCH. The extension is cut to three characters. An
// unmappable character yields one "_" however many bytes it takes, so "日本" gives "__", and a name
// with nothing left, such as "...", gives "_".
TEST(DosNames, ShortAliases) {
  struct Case {
    const char* host;
    // The number in the tail. Its digits take room from the name part, which stays within eight
    // characters: 1 leaves six letters (LONGFI~1), 10 leaves five (LONGF~10) and 100 leaves four
    // (LONG~100).
    int n;
    std::string alias;
  };
  const Case cases[] = {
      {"Long file name.txt", 1, "LONGFI~1.TXT"},
      {"Long file name.txt", 2, "LONGFI~2.TXT"},
      {"Long file name.txt", 10, "LONGF~10.TXT"},
      {"Long file name.txt", 100, "LONG~100.TXT"},
      {"report.text", 1, "REPORT~1.TEX"},
      {".profile", 1, "PROFIL~1"},
      {".bashrc", 3, "BASHRC~3"},
      {"a.b.c", 1, "AB~1.C"},
      {"my file.txt", 1, "MYFILE~1.TXT"},
      {"a+b=c.txt", 1, "A_B_C~1.TXT"},
      {"Größe.txt", 1, "GROSSE~1.TXT"},
      {"café.txt", 1, "CAFE~1.TXT"},
      {"\xFF\xFE.txt", 1, "__~1.TXT"},
      {"日本.txt", 1, "__~1.TXT"},
      {"Привет мир.txt", 1, "PRIVET~1.TXT"},
      {"Отчёт за май.txt", 1, "OTCHET~1.TXT"},
      {"Документы", 1, "DOKUME~1"},
      {"Письмо.txt", 1, "PISMO~1.TXT"},
      {"Щука и ёж.текст", 1, "SHCHUK~1.TEK"},
      {"Łódź Straße.txt", 1, "LODZST~1.TXT"},
      {"...", 1, "_~1"},
      {"noext.", 1, "NOEXT~1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortAlias(c.host, c.n), c.alias) << c.host << " " << c.n;
}

TEST(DosNames, ShortAliasHasNoMoreThanTwelveCharacters) {
  // The tail "~123456" takes seven of the eight places, so a single letter of the name survives.
  // With the dot and three extension characters that makes exactly twelve.
  const std::string alias = ShortAlias("averyveryverylongname.extension", 123456);
  EXPECT_EQ(alias, "A~123456.EXT");
  EXPECT_TRUE(IsValidShortName(alias));
}

TEST(DosNames, AssignsUniqueNamesNaturalOnesFirst) {
  // "ABCDEF~1.TXT" exists as a real name, so the aliases must skip it; of two
  // names that fold alike the first keeps the name.
  const std::vector<std::string> hosts = {"ABCDEF~1.TXT", "README.TXT", "abcdefghij.txt", "abcdefxyz.txt",
                                          "readme.txt", "x.txt"};
  // Results stand at the index of their host name. Both long names reduce to ABCDEF, and with ~1
  // held by the real entry they take ~2 and ~3 in list order. The second "readme.txt" loses its
  // natural name to the earlier README.TXT and falls back to README~1.TXT.
  const std::vector<std::string> expected = {"ABCDEF~1.TXT", "README.TXT", "ABCDEF~2.TXT", "ABCDEF~3.TXT",
                                             "README~1.TXT", "X.TXT"};
  EXPECT_EQ(AssignDosNames(hosts), expected);
  // The same list has to give the same names each time, so the result may not depend on anything
  // kept from an earlier call.
  EXPECT_EQ(AssignDosNames(hosts), AssignDosNames(hosts));
}

// All 300 names reduce to the same leading letters, so only the number tells them apart, and the
// tail grows from one digit to three along the way.
TEST(DosNames, ManySimilarNamesStayUnique) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 300; ++i) hosts.push_back("chapter number " + std::to_string(i) + ".txt");
  const std::vector<std::string> names = AssignDosNames(hosts);
  std::vector<std::string> folded;
  for (const auto& name : names) {
    EXPECT_TRUE(IsValidShortName(name)) << name;
    folded.push_back(FoldDosName(name));
  }
  // adjacent_find sees only neighbouring duplicates, so the list must be sorted first. The names
  // are folded before that, so that two differing only in case would count as a clash.
  std::sort(folded.begin(), folded.end());
  EXPECT_EQ(std::adjacent_find(folded.begin(), folded.end()), folded.end());
  EXPECT_EQ(names[0], "CHAPTE~1.TXT");
  // Numbers start at 1, so index 9 holds number 10, the first with two digits, and the name part
  // drops from six letters to five.
  EXPECT_EQ(names[9], "CHAPT~10.TXT");
}

// A leading dot doesn't start an extension: ".profile" is all stem, while ".config.bak" loses only
// ".bak". A final dot counts as an empty extension and is dropped, but "..." stays whole.
TEST(DosNames, StemIsTheNameWithoutItsLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"Letter to mom.txt", "Letter to mom"}, {"a.tar.gz", "a.tar"}, {"Makefile", "Makefile"},
      {".profile", ".profile"},               {".config.bak", ".config"}, {"noext.", "noext"},
      {"...", "..."},
  };
  for (const auto& [host, stem] : cases) EXPECT_EQ(HostStem(host), stem) << host;
}

// The DOS name of every host name after a list of steps on one directory.
struct NamingCase {
  // Also the source of the test's name through NamingCaseName, so two rows must not become equal
  // once their punctuation is replaced.
  const char* what;
  std::vector<std::string> listed;  // the directory as first read
  // A plain function pointer, so the lambdas in the table cannot capture anything and must work on
  // the directory passed to them.
  void (*change)(DirectoryNames&);  // what happens next, or null
  // The complete directory after the change, in any order. A host name that was removed must be
  // absent, because the test compares whole lists.
  std::vector<std::pair<std::string, std::string>> expected;  // host -> DOS
};

// A number belongs to a stem, not to a single file, so "Letter to mom.txt" and "Letter to mom.pcx"
// share LETTER~1. Within one Update, real 8.3 names are served before aliases wherever they stand
// in the list. Across calls the earlier holder wins: an alias already given out stays, and a real
// name added later has to take an alias itself.
const NamingCase kNamingCases[] = {
    {"entries of one stem share the name part, other stems get their own",
     {"Letter to mom.txt", "Letter to mom.pcx", "Letterhead logo.pcx"},
     nullptr,
     {{"Letter to mom.txt", "LETTER~1.TXT"}, {"Letter to mom.pcx", "LETTER~1.PCX"},
      {"Letterhead logo.pcx", "LETTER~2.PCX"}}},
    {"an 8.3 name keeps its name, the other entries of its stem share it",
     {"Notes.txt", "Notes.markdown", "notes.md"},
     nullptr,
     {{"Notes.txt", "NOTES.TXT"}, {"Notes.markdown", "NOTES.MAR"}, {"notes.md", "NOTES~1.MD"}}},
    {"aliases skip a name part that a real 8.3 entry holds, also one listed later",
     {"letter a.txt", "letter~1.doc"},
     nullptr,
     {{"letter a.txt", "LETTER~2.TXT"}, {"letter~1.doc", "LETTER~1.DOC"}}},
    {"a deleted entry's alias is not handed to another file",
     {"Letter to dad.txt", "Letterhead a.pcx"},
     [](DirectoryNames& names) {
       names.Remove("Letter to dad.txt");
       // LETTER~1 has no file at this point, yet the new stem gets ~3: ~1 stays reserved for
       // "Letter to dad" and ~2 belongs to "Letterhead a".
       names.Add("Letter to gran.txt");
     },
     {{"Letterhead a.pcx", "LETTER~2.PCX"}, {"Letter to gran.txt", "LETTER~3.TXT"}}},
    {"a stem keeps its alias when its entries come back",
     {"Letter to dad.txt", "Letterhead a.pcx"},
     [](DirectoryNames& names) {
       // This list lacks the "Letter to dad" stem, so its entry goes, but its number is
       // remembered. When the stem returns in the next Update with another extension, it gets
       // LETTER~1 again.
       names.Update({"Letterhead a.pcx"});
       names.Update({"Letter to dad.pcx", "Letterhead a.pcx"});
     },
     {{"Letter to dad.pcx", "LETTER~1.PCX"}, {"Letterhead a.pcx", "LETTER~2.PCX"}}},
    {"a new stem takes the lowest number free in the run",
     {"Chapter one.txt", "Chapter three.txt", "chapte~4.txt"},
     [](DirectoryNames& names) {
       // "Chapter one" and "Chapter three" hold 1 and 2, and the real name chapte~4.txt holds 4.
       // The first new stem therefore takes 3, and the second skips 4 and takes 5.
       names.Add("Chapter two.txt");
       names.Add("Chapter four.txt");
     },
     {{"Chapter one.txt", "CHAPTE~1.TXT"}, {"Chapter three.txt", "CHAPTE~2.TXT"}, {"chapte~4.txt", "CHAPTE~4.TXT"},
      {"Chapter two.txt", "CHAPTE~3.TXT"}, {"Chapter four.txt", "CHAPTE~5.TXT"}}},
    {"a real name taken by an alias earlier in the run gets an alias itself",
     {"Letter to mom.txt"},
     [](DirectoryNames& names) { names.Add("letter~1.doc"); },
     {{"Letter to mom.txt", "LETTER~1.TXT"}, {"letter~1.doc", "LETTER~2.DOC"}}},
    {"extensions that begin alike within one stem",
     {"a b.text", "a b.texture"},
     nullptr,
     {{"a b.text", "AB~1.TEX"}, {"a b.texture", "AB~2.TEX"}}},
    {"a transliterated stem never takes the name of its Latin twin",
     {"Письмо.txt", "Pismo.txt", "Письмо.pcx"},
     nullptr,
     {{"Pismo.txt", "PISMO.TXT"}, {"Письмо.txt", "PISMO~1.TXT"}, {"Письмо.pcx", "PISMO~1.PCX"}}},
    {"a transliterated alias skips a real 8.3 name listed later",
     {"Отчёт за май.txt", "OTCHET~1.TXT", "Отчёт.txt"},
     nullptr,
     {{"Отчёт за май.txt", "OTCHET~2.TXT"}, {"OTCHET~1.TXT", "OTCHET~1.TXT"}, {"Отчёт.txt", "OTCHET~3.TXT"}}},
    {"a Cyrillic name that would fit 8.3 still gets a numeric tail",
     {"Доклад.txt", "Доклад"},
     nullptr,
     {{"Доклад.txt", "DOKLAD~1.TXT"}, {"Доклад", "DOKLAD~1"}}},
    {"letters with diacritics lose them, and the name gets a tail",
     {"café.txt", "cafe.txt", "Größe.txt"},
     nullptr,
     {{"cafe.txt", "CAFE.TXT"}, {"café.txt", "CAFE~1.TXT"}, {"Größe.txt", "GROSSE~1.TXT"}}},
    {"a case-only rename keeps the DOS name",
     {"Moved.txt"},
     [](DirectoryNames& names) { names.RenameKeepingDosName("Moved.txt", "MOVED.TXT"); },
     {{"MOVED.TXT", "MOVED.TXT"}}},
};

class DirectoryNaming : public ::testing::TestWithParam<NamingCase> {};

// The order matters: the first Update fixes the names, and the change then has to respect them.
// Checking Entries() as well as HostOf() shows that both directions of the mapping agree after the
// same steps.
TEST_P(DirectoryNaming, GivesEachEntryItsNameForTheRun) {
  const NamingCase& c = GetParam();
  DirectoryNames names;
  names.Update(c.listed);
  if (c.change) c.change(names);
  std::vector<std::pair<std::string, std::string>> expected = c.expected;
  // Entries() is compared in its own iteration order, which must be ascending by host name.
  // Sorting the expected pairs lets the table list them in whatever order reads best.
  std::sort(expected.begin(), expected.end());
  const std::vector<std::pair<std::string, std::string>> actual(names.Entries().begin(), names.Entries().end());
  EXPECT_EQ(actual, expected);
  for (const auto& [host, dos] : expected) {
    // The lookup uses the lower-cased DOS name to show that HostOf ignores case. ASSERT ends the
    // test on a null result, before the next line would dereference it.
    ASSERT_NE(names.HostOf(AsciiLower(dos)), nullptr) << dos;
    EXPECT_EQ(*names.HostOf(AsciiLower(dos)), host);
  }
}

// GoogleTest accepts only letters, digits and underscores in parameter names. Each run of other
// characters becomes one "_", and none is put at the front: "an 8.3 name" turns into
// "an_8_3_name".
std::string NamingCaseName(const ::testing::TestParamInfo<NamingCase>& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Steps, DirectoryNaming, ::testing::ValuesIn(kNamingCases), NamingCaseName);

// When a program creates a file under a short name, HostNameForNew finds the stem that holds the
// name part and joins its host spelling to the typed extension. Thus "letter~1.pcx" becomes
// "Letter to mom.pcx", next to the existing .txt. A name part that no stem holds is returned as
// typed.
TEST(DosNames, ANewFileOfAKnownStemCarriesTheStemsHostName) {
  const std::string report = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB7\xD0\xB0 \xD0\xBC\xD0\xB0\xD0\xB9";
  DirectoryNames names;
  names.Update({"Letter to mom.txt", "Letterhead logo.pcx", "README.TXT", "Notes.txt", "a.b.c d", report + ".txt",
                "x y.text", "x y.texture"});
  // Taking the part from DosOf avoids spelling out the transliteration here. Eight characters are
  // the whole name part only because this alias fills all eight places before its dot.
  const std::string report_part = names.DosOf(report + ".txt")->substr(0, 8);
  // nullopt marks a DOS name with no usable host name. For "ab~1" the host name would be "a.b",
  // which reads as stem "a" with extension "b" and so would no longer belong to the stem "a.b".
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"letter~1.pcx", "Letter to mom.pcx"},
      {"LETTER~2.pcx", "Letterhead logo.pcx"},
      {"readme.pcx", "README.pcx"},
      {"NOTES.pcx", "Notes.pcx"},
      {report_part + ".pcx", report + ".pcx"},
      {"letter~1", "Letter to mom"},
      {"ab~1.pcx", "a.b.pcx"},
      {"ab~1", std::nullopt},     // "a.b" cannot go without an extension
      {"xy~2.pcx", "x y.texture.pcx"},  // the part of "x y.texture" alone
      {"xy~2", std::nullopt},            // would be "x y.texture" itself
      {"letter~3.pcx", "letter~3.pcx"},  // no stem holds it
      {"picture.pcx", "picture.pcx"},
  };
  for (const auto& [dos, host] : cases) {
    EXPECT_EQ(names.HostNameForNew(dos), host) << dos;
    if (!host) continue;
    // Each case adds to its own copy, so a file added for one row cannot take a name or number
    // that a later row relies on.
    DirectoryNames after = names;
    after.Add(*host);
    // The round trip is the real requirement: once the proposed host name is added, the DOS name
    // the program typed must lead to that very file, in whatever case it was typed.
    const std::string* reached = after.HostOf(dos);
    ASSERT_NE(reached, nullptr) << dos;
    EXPECT_EQ(*reached, *host);
  }
}

// FoldDosName works on CP866 bytes, where lower and upper case lie at varying distances: AF
// becomes 8F, E0 becomes 90 and F1 becomes F0. The Ascii helpers must leave such bytes alone and
// change only the Latin letter beside them.
TEST(DosNames, FoldsAsciiAndCyrillicCase) {
  EXPECT_EQ(FoldDosName("readme.txt"), "README.TXT");
  EXPECT_EQ(FoldDosName("\xAF\xE0\xA8\xA2\xA5\xE2\xF1"), "\x8F\x90\x88\x82\x85\x92\xF0");  // приветё
  EXPECT_EQ(AsciiUpper("\xE0x"), "\xE0X");
  EXPECT_EQ(AsciiLower("\x90X"), "\x90x");
}

// Masks are matched against the name as one string, not as separate name and extension fields
// padded to 8.3. So "*" runs across dots, "?" needs a character to be there, and "abcdefghi.txt"
// isn't cut to fit ABCDEFGH.TXT. A star must also try several lengths: in "r*e.txt" it takes EADM
// so that the rest still fits. A final dot with none before it, as in "*.", asks for a name
// without an extension.
TEST(DosNames, WildcardMatching) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "MAKEFILE", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*", "MAKEFILE", true},
      {"*", "README.TXT", true},  // "*" takes dots too
      {"*.txt", "README.TXT", true},
      {"*.TXT", "readme.txt", true},
      {"*.txt", "README.TX", false},
      {"*.t*", "README.TX", true},
      {"r*.txt", "README.TXT", true},
      {"r*x.txt", "README.TXT", false},  // what follows "*" counts
      {"r*e.txt", "README.TXT", true},
      {"x*.txt", "README.TXT", false},
      {"?.c", "A.C", true},
      {"?.c", "AB.C", false},
      {"a?.c", "A.C", false},  // "?" is exactly one character
      {"????????.???", "A", false},
      {"readme.?", "README.T", true},
      {"readme.?", "README.TX", false},
      {"noext.", "NOEXT", true},
      {"noext.", "NOEXT.TXT", false},
      {"*.", "MAKEFILE", true},
      {"*.", "README.TXT", false},
      {"readme.txt", "README.TXT", true},
      {"readme.txt", "README.TXZ", false},
      {".", ".", true},
      {".", "..", false},
      {"..", "..", true},
      {"*.*", "PISMO~1.TXT", true},
      {"\xAF\xE0\xA8\xA2\xA5\xE2.txt", "\x8F\xE0\xA8\xA2\xA5\xE2.TXT", true},  // Cyrillic in either case
      {"abcdefghi.txt", "ABCDEFGH.TXT", false},
      {"a.b.c", "A.B", false},
      {"", "A", false},
      // A final "." and stars also match where a name ends.
      {"a.*", "A", true},
      {"a.*", "A.TXT", true},
      {"a.*", "AB", false},
      {"a.**", "A", true},
      {"*a.*", "XA", true},
      {"a?.*", "AB", true},
      {"a.?", "A", false},  // only stars
      // After a mask with a dot of its own, final dots do not count.
      {"*.txt.", "README.TXT", true},
      {"*.txt..", "README.TXT", true},
      {"*.txt.", "README", false},
      {"a.b.", "A.B", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesDosMask(c.mask, c.name), c.matches) << c.mask << " " << c.name;
}

// An entry matches when its long (host) name or its short (DOS) name does.
TEST(DosNames, MasksMatchLongAndShortNames) {
  // Its length sits between the masks built from it below: 240 letters plus "?" fit exactly, while
  // 242 letters plus "*" already need one more than the name has. It must also outlive the table,
  // which keeps its c_str() pointer.
  const std::string a_241(241, 'a');
  struct Case {
    std::string mask;  // CP866, as DOS gets it
    const char* long_name;
    // Tried as well as the long name, and either match is enough. "*.tex" succeeds only here,
    // through REPORT~1.TEX, and "*.text" only through the long name.
    const char* short_name;
    bool matches;
  };
  const Case cases[] = {
      {"*notes.txt", "meeting notes.txt", "MEETIN~1.TXT", true},
      {"*notes.txt", "changelog.txt", "CHANGE~1.TXT", false},
      {"*notes.txt", "notes.txt", "NOTES.TXT", true},
      {"meeting*.txt", "meeting notes.txt", "MEETIN~1.TXT", true},
      {"meeting*.txt", "meeting notes.md", "MEETIN~1.MD", false},
      {"MEETING N*", "meeting notes.txt", "MEETIN~1.TXT", true},
      {"a?.txt", "ab.txt", "AB.TXT", true},
      {"a?.txt", "abc.txt", "ABC.TXT", false},
      {"*.*", "Makefile", "MAKEFILE", true},
      {"*.*", "meeting notes", "MEETIN~1", true},
      {"*", "meeting notes.txt", "MEETIN~1.TXT", true},
      {"*.", "meeting notes", "MEETIN~1", true},
      {"*.", "meeting notes.txt", "MEETIN~1.TXT", false},
      {"LETTER~1.TXT", "Letter to mom.txt", "LETTER~1.TXT", true},  // an alias typed
      {"letter~1.txt", "Letter to mom.txt", "LETTER~1.TXT", true},
      {"LETTER~2.TXT", "Letter to mom.txt", "LETTER~1.TXT", false},
      {"*.tex", "report.text", "REPORT~1.TEX", true},  // by the short name only
      {"*.text", "report.text", "REPORT~1.TEX", true},  // by the long name only
      {"v1.2*", "v1.2 notes.txt", "V12NOT~1.TXT", true},
      {*Utf8ToCp866("п*.txt"), "письмо.txt", "PISMO~1.TXT", true},
      {*Utf8ToCp866("П*.TXT"), "письмо.txt", "PISMO~1.TXT", true},
      {*Utf8ToCp866("*ё*"), "Отчёт за май.txt", "OTCHET~1.TXT", true},
      {*Utf8ToCp866("*Ё*"), "Отчёт за май.txt", "OTCHET~1.TXT", true},
      {"p*.txt", "письмо.txt", "PISMO~1.TXT", true},
      {"gr??e*", "Größe notes.txt", "GROSSE~1.TXT", true},  // "?" is one character, not one byte
      {"*", "\xFF\xFE.txt", "__~1.TXT", true},
      {"?", "\xFF", "_~1", true},
      {"long name.*", "long name", "LONGNA~1", true},
      {"LONGNA~1.*", "long name", "LONGNA~1", true},
      {"LONG NAME.*", "long name.txt", "LONGNA~1.TXT", true},
      {"long name.*", "long names", "LONGNA~2", false},
      {"*notes.txt.", "meeting notes.txt", "MEETIN~1.TXT", true},
      // A mask as long as a long name.
      {std::string(240, 'a') + "?", a_241.c_str(), "AAAAAA~1", true},
      {std::string(240, 'A') + "*", a_241.c_str(), "AAAAAA~1", true},
      {std::string(242, 'a') + "*", a_241.c_str(), "AAAAAA~1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesMask(c.mask, c.long_name, c.short_name), c.matches) << c.long_name << " against " << c.mask;
  }
}

}  // namespace
}  // namespace pagima
