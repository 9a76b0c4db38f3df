// The names a directory's entries get when only the groups a question
// reaches are named must be those that naming every entry at once gives,
// whatever happened to the directory before the question.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "platform/dos/dos_names.h"

namespace pagima {
namespace {

// Stems that collide in their first letters, natural 8.3 stems, stems that
// look like aliases, stems whose aliases have no letters (". .x", " "),
// two dots, Cyrillic, and stems that are other entries' whole names (". "
// with ".xyz1" and ".xyz2" makes ". .xyz2" an entry with a name part of its
// own, which ". .xyz2.pcx" then shares).
const char* const kStems[] = {
    "Letter to mom", "Letter to dad", "Letterhead", "letter~1", "LETTER~2", "Letter",   "abcdefg",
    "abcdefh",       "ABCDEF~1",      "abcde~10",   "a.b",      "x y",      "x y.text", "X",
    "readme",        "README",        ". .xyz2",    ". ",       " ",        "...",      "_x",       ".profile",
    "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB7\xD0\xB0 \xD0\xBC\xD0\xB0\xD0\xB9",  // Отчёт за май
    "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82",                                             // отчёт
};
const char* const kExtensions[] = {"", ".txt", ".TXT", ".pcx", ".text", ".texture", ".xyz1", ".xyz2", ".md"};
const char* const kMasks[] = {"*.txt", "*.*", "L*.PCX", "LETTER~?.*", "*.TEX", "A*", "X*.*", "_*.*", "?.*",
                              "*.XYZ", "R*.*", "*.md", ".", "abcdefghi.txt"};

std::string RandomHost(std::mt19937& random) {
  const std::string stem = kStems[random() % std::size(kStems)];
  return stem + kExtensions[random() % std::size(kExtensions)];
}

// A DOS name a program might ask for: an alias or the natural name of some
// host name, in a random letter case.
std::string RandomDosName(std::mt19937& random) {
  const std::string host = RandomHost(random);
  std::string dos = random() % 3 == 0 ? NaturalDosName(host).value_or(ShortAlias(host, 1))
                                      : ShortAlias(host, 1 + static_cast<int>(random() % 4));
  return random() % 2 == 0 ? AsciiLower(dos) : dos;
}

TEST(LazyNaming, GivesTheNamesThatNamingEveryEntryGives) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    DirectoryNames lazy;
    DirectoryNames eager = DirectoryNames::NamingEverything();
    std::vector<std::string> present;
    for (int step = 0; step < 40; ++step) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
      switch (random() % 8) {
        case 0: {  // the directory read again: some entries gone, some new
          std::vector<std::string> listed;
          for (const std::string& host : present) {
            if (random() % 4 != 0) listed.push_back(host);
          }
          for (auto i = random() % 6; i > 0; --i) listed.push_back(RandomHost(random));
          std::shuffle(listed.begin(), listed.end(), random);
          const auto order = random() % 2 == 0 ? DirectoryNames::Order::kAsGiven : DirectoryNames::Order::kHostName;
          lazy.Update(listed, order);
          eager.Update(listed, order);
          std::sort(listed.begin(), listed.end());
          listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
          present = listed;
          break;
        }
        case 1: {
          const std::string host = RandomHost(random);
          lazy.Add(host);
          eager.Add(host);
          if (std::find(present.begin(), present.end(), host) == present.end()) present.push_back(host);
          break;
        }
        case 2: {
          if (present.empty()) break;
          const std::string host = present[random() % present.size()];
          lazy.Remove(host);
          eager.Remove(host);
          present.erase(std::find(present.begin(), present.end(), host));
          break;
        }
        case 3: {  // a rename that changes only the letter case of the DOS name
          if (present.empty()) break;
          const std::string from = present[random() % present.size()];
          const std::string* dos = eager.DosOf(from);
          ASSERT_NE(dos, nullptr) << from;
          const std::string to = Cp866ToUtf8(AsciiLower(*dos));
          if (to == from || std::find(present.begin(), present.end(), to) != present.end()) break;
          lazy.RenameKeepingDosName(from, to);
          eager.RenameKeepingDosName(from, to);
          present.erase(std::find(present.begin(), present.end(), from));
          present.push_back(to);
          break;
        }
        case 4: {
          const std::string dos = RandomDosName(random);
          const std::string* lazy_host = lazy.HostOf(dos);
          const std::string* eager_host = eager.HostOf(dos);
          ASSERT_EQ(lazy_host == nullptr, eager_host == nullptr) << dos;
          if (lazy_host) {
            EXPECT_EQ(*lazy_host, *eager_host) << dos;
          }
          break;
        }
        case 5: {
          const std::string host = random() % 2 == 0 || present.empty() ? RandomHost(random)
                                                                         : present[random() % present.size()];
          const std::string* lazy_dos = lazy.DosOf(host);
          const std::string* eager_dos = eager.DosOf(host);
          ASSERT_EQ(lazy_dos == nullptr, eager_dos == nullptr) << host;
          if (lazy_dos) {
            EXPECT_EQ(*lazy_dos, *eager_dos) << host;
          }
          break;
        }
        case 6: {
          std::string dos = RandomDosName(random);
          dos = dos.substr(0, dos.find('.')) + ".pcx";
          EXPECT_EQ(lazy.HostNameForNew(dos), eager.HostNameForNew(dos)) << dos;
          break;
        }
        case 7: {
          const std::string mask = kMasks[random() % std::size(kMasks)];
          std::vector<std::pair<std::string, std::string>> lazy_found;
          std::vector<std::pair<std::string, std::string>> eager_found;
          for (const auto* named : lazy.Matching(mask)) lazy_found.emplace_back(*named);
          for (const auto* named : eager.Matching(mask)) eager_found.emplace_back(*named);
          EXPECT_EQ(lazy_found, eager_found) << mask;
          for (const auto& [host, dos] : eager_found) EXPECT_TRUE(MatchesMask(mask, host, dos)) << mask << " " << dos;
          break;
        }
      }
    }
    ASSERT_EQ(lazy.Entries(), eager.Entries()) << "seed " << seed;
    std::vector<std::string> listed;
    for (const auto& [host, dos] : eager.Entries()) listed.push_back(host);
    std::sort(present.begin(), present.end());
    EXPECT_EQ(listed, present) << "seed " << seed;
  }
}

// A search reaches every entry whose DOS name matches, and no other.
TEST(LazyNaming, ASearchFindsExactlyTheMatchingEntries) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 500; ++i) hosts.push_back("Other entry " + std::to_string(i) + ".dat");
  for (int i = 0; i < 20; ++i) hosts.push_back("t" + std::to_string(i) + ".txt");
  hosts.push_back("Other text.txt");
  hosts.push_back("tail.dat");
  DirectoryNames names;
  names.Update(hosts, DirectoryNames::Order::kHostName);
  std::vector<std::string> found;
  for (const auto* named : names.Matching("*.txt")) found.push_back(named->first);
  ASSERT_EQ(found.size(), 21U);
  EXPECT_EQ(found.front(), "Other text.txt");
  EXPECT_EQ(*names.DosOf("Other text.txt"), "OTHERT~1.TXT");
  EXPECT_EQ(*names.DosOf("Other entry 0.dat"), "OTHERE~1.DAT");
  found.clear();
  for (const auto* named : names.Matching("t*.dat")) found.push_back(named->first);
  EXPECT_EQ(found, std::vector<std::string>{"tail.dat"});
}

}  // namespace
}  // namespace pagima
