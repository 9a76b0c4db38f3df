// Generated directories of texts and other files with every kind of host
// name, converted by name in random order and then by mask, twice: after
// every run each text's picture is at "<stem>.pcx", whole, and no file
// other than the pictures of the texts converted has changed or gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "app/start_up.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_console.h"
#include "doubles/fake_memory.h"
#include "doubles/fake_sound.h"
#include "drive_fixture.h"
#include "pcx_test_support.h"
#include "platform/cp866.h"
#include "platform/devices/clock.h"
#include "platform/devices/sound.h"
#include "platform/dos/dos_names.h"
#include "platform/hosts/console.h"

namespace pagima {
namespace {

namespace fs = std::filesystem;

// Stems that are 8.3 or long, with blanks, Cyrillic, two dots, and first
// six letters in common.
const char* const kStems[] = {
    "a",         "README",           "Notes",         "notes",        "Letter to mom", "Letter to dad",
    "Letterhead", "Letterhead logo", "Letters",       "Lettuce",      "meeting notes", "v1.2 notes",
    "x.y",        "changelog",       "Отчёт за май",  "Отчёт",        "Глава 1",       "chapte~1",
    "CHAPTER ONE", "Chapter two",
};
const char* const kTextExtensions[] = {".txt", ".TXT", ".Txt"};
const char* const kOtherExtensions[] = {".pcx", ".PCX", ".doc", ".md", ""};

struct GeneratedTree {
  std::map<std::string, std::string> files;  // host name -> content
  std::vector<std::string> texts;            // host names of the texts
};

GeneratedTree Generate(std::mt19937& random) {
  GeneratedTree tree;
  std::set<std::string> text_stems;
  const int count = std::uniform_int_distribution<int>(8, 24)(random);
  for (int i = 0; i < count; ++i) {
    const std::string stem = kStems[random() % std::size(kStems)];
    const bool text = random() % 2 == 0;
    if (text) {
      // One text per stem: two would want one picture.
      if (!text_stems.insert(stem).second) continue;
      const std::string name = stem + kTextExtensions[random() % std::size(kTextExtensions)];
      tree.files[name] = "text " + std::to_string(i) + "\r\nof " + name + "\r\n";
      tree.texts.push_back(name);
    } else {
      const std::string name = stem + kOtherExtensions[random() % std::size(kOtherExtensions)];
      if (tree.files.count(name) == 0) tree.files[name] = "bystander " + std::to_string(i) + " " + name;
    }
  }
  return tree;
}

// An older picture of a text: its stem with ".pcx" in any case. It is
// replaced; the new picture is "<stem>.pcx".
bool IsPictureOfStem(const std::string& name, const std::string& text) {
  const std::string_view stem = HostStem(text);
  return HostStem(name) == stem && AsciiLower(name.substr(stem.size())) == ".pcx";
}

class BatchNamesProperty : public ::testing::TestWithParam<unsigned> {
 protected:
  BatchNamesProperty() {
    platform.console = &console;
    platform.clock = &clock;
    platform.sound = &sound;
    platform.memory = &memory;
  }

  int Run(VirtualDrive& drive, const std::string& tail) {
    platform.files = &drive;
    console = FakeConsole();
    return RunProgram(platform, tail);
  }

  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(tree.Path("work"))) {
      const std::string name = entry.path().filename().string();
      contents[name] = tree.Content("work/" + name);
    }
    return contents;
  }

  // Every text converted so far has its picture; nothing else changed.
  void Check(const GeneratedTree& generated, const std::set<std::string>& converted, const std::string& when) {
    const std::map<std::string, std::string> now = Contents();
    for (const std::string& text : converted) {
      // A new picture is "<stem>.pcx"; one that replaced an older picture
      // of the stem in another letter case keeps that picture's name.
      std::string picture = std::string(HostStem(text)) + ".pcx";
      for (const auto& [name, content] : now) {
        if (IsPictureOfStem(name, text) && generated.files.count(name) != 0 && generated.files.at(name) != content) {
          picture = name;
        }
      }
      ASSERT_EQ(now.count(picture), 1u) << when << ": no picture " << picture << " for " << text;
      const std::string& content = now.at(picture);
      const testing::Picture decoded =
          testing::DecodePcx(std::vector<unsigned char>(content.begin(), content.end()));
      EXPECT_TRUE(decoded.ok) << when << ": " << picture << ": " << decoded.error;
      EXPECT_EQ(decoded.height, 24) << when << ": " << picture;
    }
    const auto older_picture = [&](const std::string& name) {
      return std::any_of(converted.begin(), converted.end(),
                         [&](const std::string& text) { return IsPictureOfStem(name, text); });
    };
    for (const auto& [name, content] : generated.files) {
      if (older_picture(name)) continue;
      ASSERT_EQ(now.count(name), 1u) << when << ": " << name << " disappeared";
      EXPECT_EQ(now.at(name), content) << when << ": " << name << " changed";
    }
    for (const auto& [name, content] : now) {
      EXPECT_TRUE(generated.files.count(name) != 0 || older_picture(name)) << when << ": stray " << name;
    }
  }

  TempTree tree;
  FakeMemory memory;
  FakeConsole console;
  FakeClock clock;
  FakeSound sound;
  Platform platform;
};

TEST_P(BatchNamesProperty, EveryPictureBesideItsTextAndNoBystanderTouched) {
  std::mt19937 random(GetParam());
  const GeneratedTree generated = Generate(random);
  for (const auto& [name, content] : generated.files) tree.MakeFile("work/" + name, content);
  // Directories stamped apart from the files made just now.
  tree.SetMtime("work", TempTree::Local(2001, 2, 3, 4, 5, 6));

  // One by one in random order, as typed on a shell, on one drive.
  std::vector<std::string> order = generated.texts;
  std::shuffle(order.begin(), order.end(), random);
  std::set<std::string> converted;
  VirtualDrive drive(tree.Root(), tree.Path("work"));
  for (const std::string& text : order) {
    const std::string typed = random() % 2 == 0 ? text : tree.Path("work/" + text);
    ASSERT_EQ(Run(drive, "/D " + Utf8ToCp866(typed).value_or(typed)), kExitConverted) << typed << "\n"
                                                                                         << console.Text();
    converted.insert(text);
    Check(generated, converted, "after " + text);
  }
  // By mask, twice, each a run of its own.
  for (int pass = 1; pass <= 2; ++pass) {
    VirtualDrive fresh(tree.Root(), tree.Path("work"));
    ASSERT_EQ(Run(fresh, "/W *.txt"), generated.texts.empty() ? kExitSkippedOrNotFound : kExitConverted)
        << console.Text();
    Check(generated, converted, "mask pass " + std::to_string(pass));
  }
}

std::string SeedName(const ::testing::TestParamInfo<unsigned>& info) { return "Seed" + std::to_string(info.param); }

INSTANTIATE_TEST_SUITE_P(Directories, BatchNamesProperty, ::testing::Range(1u, 41u), SeedName);

}  // namespace
}  // namespace pagima
