// The viewer as a user meets it in the dialogue: a text converted, its
// picture offered, loaded, scrolled and left with Esc, back at the prompt;
// and each way a viewing can fail.
#include "app/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialogue_rig.h"
#include "doubles/imaging_fake.h"
#include "pcx_fixtures.h"
#include "platform/devices/video.h"

namespace pagima::testing {
namespace {

const std::string kEsc = "\x1b";
const std::string kEnter = "\r";

class ViewerTest : public DialogueTest {
 protected:
  ViewerTest() {
    platform.imaging = &kit;
    sound.on_beep = [this] {
      std::string shown = "beep";
      if (MessageShows("ошибка")) shown += ": ошибка";
      if (MessageShows("мало свободной памяти!")) shown += ": мало свободной памяти!";
      if (!display.vga().text_mode() && !RowText(display.vga(), 4, 1, 70).empty()) shown += ": message on row 4";
      beeps.push_back(shown);
    };
  }

  // Converts a small text; the viewer's prompt then offers its picture.
  void ConvertSmallText() {
    tree.MakeFile("work/small.txt", "Hello\r\n");
    Answer("small.txt");
    keyboard.Type("C");     // the file in the chooser's menu, after "." and ".."
    keyboard.Type(kEnter);  // DOS-866
  }

  // What the screen showed, recorded as the script gets there.
  void Note(const std::string& what, std::function<bool()> shows) {
    keyboard.Do([this, what, shows] {
      if (shows()) seen.push_back(what);
    });
  }
  void NoteViewerPrompt() {
    Note("viewer prompt", [this] { return ViewerPromptShows(); });
  }
  void NoteConversionPrompt() {
    Note("conversion prompt", [this] { return ConversionPromptShows(); });
  }
  // The viewer's messages are printed at the screen's text cursor: at the
  // top left of the two-colour screen, or of the text screen when the
  // failure came after the view.
  bool MessageShows(const char* utf8) {
    const std::string text = Cp866(utf8);
    VirtualVga& vga = display.vga();
    if (!vga.text_mode()) return TextShows(1, 1, text, 1, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (vga.cell(0, 0, static_cast<int>(i)).character != static_cast<std::uint8_t>(text[i])) return false;
    }
    return true;
  }

  // Clears the query line, types a name and confirms it.
  void Answer(const std::string& name) { keyboard.Type(kEsc).Type(name).Type(kEnter); }
  // Empties the query line: the way back from the viewer's prompt, and out
  // of the program from the conversion prompt.
  void EmptyTheLine() { keyboard.Type(kEsc).Type(kEnter); }

  bool ViewerPromptShows() {
    return TextShows(1, 1, Cp866("Укажите файл для просмотра (или маску для выбора):"), 15, 0);
  }
  bool ConversionPromptShows() { return TextShows(1, 1, Cp866("Укажите исходный файл или маску для выбора:"), 15, 0); }

  ScriptedImagingKit kit{imaging};
  std::vector<std::string> seen;
  std::vector<std::string> beeps;
};

TEST_F(ViewerTest, ConvertViewScrollAndBackToThePrompt) {
  // 100 characters of which every other one is a blank: 800 pixels wide.
  std::string line;
  for (int i = 0; i < 100; ++i) line += i % 2 == 0 ? static_cast<char>('A' + i % 26) : ' ';
  tree.MakeFile("work/wide.txt", line + "\r\n" + line + "\r\n");
  Answer("wide.txt");
  keyboard.Type("C");     // the file in the chooser's menu, after "." and ".."
  keyboard.Type(kEnter);  // DOS-866
  std::vector<std::uint8_t> at_start;
  keyboard.Do([&] {
    if (ViewerPromptShows()) seen.push_back("viewer prompt");
    if (TextShows(3, 1, "C:\\WORK\\wide.pcx", 8, 11)) seen.push_back("picture offered");
  });
  keyboard.Type(kEnter).Type("C");  // the picture, in the chooser's menu
  keyboard.Do([&] {
    const VirtualVga& vga = display.vga();
    if (vga.mode() == video_mode::kGraphics640x480Mono) seen.push_back("two-colour screen");
    if (TextShows(34, 1, Cp866("<Esc> - выход;  [<Ctrl>] + (стрелки, <PgUp>, <PgDn>, <Home>, <End>) - прокрутка"), 1, 0)) {
      seen.push_back("key help");
    }
    at_start.assign(vga.pixels().begin(), vga.pixels().begin() + 640 * 24);
    Screenshot("viewer-picture", "viewer-picture.png");
  });
  keyboard.TypeExtended(key_code::kEnd);
  keyboard.Do([&] {
    // The window is 640 x 24: End moves by 160 pixels, 20 characters.
    const VirtualVga& vga = display.vga();
    bool moved = true;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 480; ++x) {
        if (vga.pixels()[static_cast<std::size_t>(y * 640 + x)] != at_start[static_cast<std::size_t>(y * 640 + x + 160)]) moved = false;
      }
    }
    if (moved) seen.push_back("scrolled by 160");
  });
  keyboard.Type(kEsc);
  keyboard.Do([&] {
    if (ConversionPromptShows()) seen.push_back("conversion prompt");
  });
  EmptyTheLine();
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_EQ(seen, (std::vector<std::string>{"viewer prompt", "picture offered", "two-colour screen", "key help",
                                            "scrolled by 160", "conversion prompt"}));
  EXPECT_EQ(imaging.BufferCount(), 0u);
  EXPECT_TRUE(keyboard.ScriptDone());
}

TEST_F(ViewerTest, EmptyingTheLineReturnsToTheConversionPrompt) {
  ConvertSmallText();
  NoteViewerPrompt();
  EmptyTheLine();
  NoteConversionPrompt();
  EmptyTheLine();
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_EQ(seen, (std::vector<std::string>{"viewer prompt", "conversion prompt"}));
  EXPECT_EQ(kit.calls, std::vector<std::string>{});
}


}  // namespace
}  // namespace pagima::testing

namespace pagima::testing {
namespace {

struct FailingStep {
  std::string operation;
  bool expanded_memory;
};

void PrintTo(const FailingStep& step, std::ostream* os) {
  *os << step.operation << (step.expanded_memory ? " in expanded memory" : " in conventional memory");
}

class ViewerFailure : public ViewerTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(ViewerFailure, SaysErrorReleasesEverythingAndReturnsToThePrompt) {
  kit.fail = GetParam().operation;
  kit.expanded_memory = GetParam().expanded_memory;
  // Without expanded memory the program lends what it has for arrays
  // beyond its string space and a reserve.
  memory.string = 1024 * 1024;
  ConvertSmallText();
  NoteViewerPrompt();
  keyboard.Type(kEnter).Type("C");
  // Only a view that began ends with Esc.
  if (GetParam().operation == ScriptedImagingKit::kGraphicsOff || GetParam().operation == ScriptedImagingKit::kFreeBuffer) {
    keyboard.Type(kEsc);
  }
  NoteConversionPrompt();
  EmptyTheLine();
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_EQ(seen, (std::vector<std::string>{"viewer prompt", "conversion prompt"}));
  EXPECT_EQ(beeps, std::vector<std::string>{"beep: ошибка"});
  // After the failure the kit is only asked to free the buffer.
  const auto failed = std::find(kit.calls.begin(), kit.calls.end(), GetParam().operation);
  ASSERT_NE(failed, kit.calls.end());
  for (auto later = failed + 1; later != kit.calls.end(); ++later) EXPECT_EQ(*later, ScriptedImagingKit::kFreeBuffer);
  // A kit that refused to free the buffer still holds it; nothing else is
  // left behind.
  EXPECT_EQ(imaging.BufferCount(), GetParam().operation == ScriptedImagingKit::kFreeBuffer ? 1u : 0u);
  EXPECT_EQ(memory.lent, 0u);
  EXPECT_TRUE(keyboard.ScriptDone());
}

std::vector<FailingStep> FailingSteps() {
  std::vector<FailingStep> steps;
  for (const bool expanded : {true, false}) {
    for (const char* operation :
         {ScriptedImagingKit::kSetWorkBuffer, ScriptedImagingKit::kReadHeader, ScriptedImagingKit::kCreateBuffer,
          ScriptedImagingKit::kLoadFile, ScriptedImagingKit::kSelectDisplayType, ScriptedImagingKit::kGraphicsOn,
          ScriptedImagingKit::kViewBuffer, ScriptedImagingKit::kGraphicsOff, ScriptedImagingKit::kFreeBuffer}) {
      steps.push_back({operation, expanded});
    }
  }
  return steps;
}

std::string StepName(const ::testing::TestParamInfo<FailingStep>& param_info) {
  std::string name;
  bool upper = true;
  for (const char c : param_info.param.operation) {
    if (c == ' ') {
      upper = true;
    } else {
      name += upper ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    }
  }
  return name + (param_info.param.expanded_memory ? "InExpandedMemory" : "InConventionalMemory");
}

INSTANTIATE_TEST_SUITE_P(Steps, ViewerFailure, ::testing::ValuesIn(FailingSteps()), StepName);

}  // namespace
}  // namespace pagima::testing

namespace pagima::testing {
namespace {

class ViewerOutcome;

struct ChosenFile {
  std::string name;
  std::function<void(ViewerOutcome&)> prepare;  // puts the file there, sets the memory
  std::string keys;                          // what the user types at the viewer's prompt
  std::vector<std::string> beeps;
  std::vector<std::int16_t> buffers_created = {};  // their memory kinds
};

void PrintTo(const ChosenFile& file, std::ostream* os) { *os << file.name; }

class ViewerOutcome : public ViewerTest, public ::testing::WithParamInterface<ChosenFile> {
 public:
  void Put(const std::string& name, const Bytes& bytes) { WriteBytes(tree.Path("work/" + name), bytes); }
  void PutText(const std::string& name, const std::string& text) { tree.MakeFile("work/" + name, text); }
  // No expanded memory, and the program's memory as given.
  void ConventionalOnly(std::uint32_t string, std::uint32_t general) {
    kit.expanded_memory = false;
    memory.string = string;
    memory.general = general;
  }
};

Bytes SmallPicture() {
  PcxFixture f;
  f.width = 30;
  f.height = 20;
  f.header_palette[1] = Rgb{255, 255, 255};
  SetIndices(f, [](int x, int y) { return (x + y) % 2; });
  return EncodePcx(f);
}

// The menu letter of the only file, after "." and "..".
const std::string kOnlyFile = "C";

const std::vector<ChosenFile>& ChosenFiles() {
  static const std::vector<ChosenFile> files = {
      {"PictureViewed",
       [](ViewerOutcome& t) { t.Put("seen.pcx", SmallPicture()); },
       kEsc + "seen.pcx" + kEnter + kOnlyFile + kEsc, {}, {memory_kind::kExpanded}},
      {"MissingFile", [](ViewerOutcome&) {}, kEsc + "nothere.pcx" + kEnter, {"beep: ошибка"}},
      {"TextNamedPcx",
       [](ViewerOutcome& t) { t.PutText("text.pcx", std::string(200, 'x')); },
       kEsc + "text.pcx" + kEnter + kOnlyFile, {"beep: ошибка"}},
      {"ShorterThanAHeader",
       [](ViewerOutcome& t) {
         const Bytes whole = SmallPicture();
         t.Put("short.pcx", Bytes(whole.begin(), whole.begin() + 100));
       },
       kEsc + "short.pcx" + kEnter + kOnlyFile, {"beep: ошибка"}},
      {"PictureCutShort",
       [](ViewerOutcome& t) {
         const Bytes whole = SmallPicture();
         t.Put("cut.pcx", Bytes(whole.begin(), whole.end() - 5));
       },
       kEsc + "cut.pcx" + kEnter + kOnlyFile, {"beep: ошибка"}, {memory_kind::kExpanded}},
      {"XMaxBelowXMin",
       [](ViewerOutcome& t) {
         Bytes file = SmallPicture();
         file[4] = 200;  // x min 200, x max 29
         t.Put("bounds.pcx", file);
       },
       kEsc + "bounds.pcx" + kEnter + kOnlyFile, {"beep: ошибка"}},
      {"LargerThanTheFreeMemory",
       [](ViewerOutcome& t) {
         Bytes file = SmallPicture();
         file[8] = 0x00;  // 30000 x 30000: about 112 MB packed
         file[9] = 0x75;
         file[10] = 0x2F;
         file[11] = 0x75;
         t.Put("huge.pcx", file);
       },
       kEsc + "huge.pcx" + kEnter + kOnlyFile, {"beep: мало свободной памяти!"}},
      {"NoExpandedMemoryAndTooLittleToLend",
       [](ViewerOutcome& t) {
         t.Put("seen.pcx", SmallPicture());
         // 80 bytes would fit; what is beyond the string space and the
         // reserve of 17000 bytes is 79.
         t.ConventionalOnly(100000, 100000 + 17000 + 79);
       },
       kEsc + "seen.pcx" + kEnter + kOnlyFile, {"beep: мало свободной памяти!"}},
      {"NoExpandedMemoryAndEnoughToLend",
       [](ViewerOutcome& t) {
         t.Put("seen.pcx", SmallPicture());
         t.ConventionalOnly(100000, 100000 + 17000 + 80);
       },
       kEsc + "seen.pcx" + kEnter + kOnlyFile + kEsc, {}, {memory_kind::kConventional}},
  };
  return files;
}

TEST_P(ViewerOutcome, EndsAtTheConversionPrompt) {
  ConvertSmallText();
  keyboard.Do([this] { GetParam().prepare(*this); });
  NoteViewerPrompt();
  keyboard.Type(GetParam().keys);
  NoteConversionPrompt();
  EmptyTheLine();
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_EQ(seen, (std::vector<std::string>{"viewer prompt", "conversion prompt"}));
  EXPECT_EQ(beeps, GetParam().beeps);
  EXPECT_EQ(kit.kinds_created, GetParam().buffers_created);
  EXPECT_EQ(imaging.BufferCount(), 0u);
  EXPECT_EQ(memory.lent, 0u);
  EXPECT_TRUE(keyboard.ScriptDone());
}

INSTANTIATE_TEST_SUITE_P(Files, ViewerOutcome, ::testing::ValuesIn(ChosenFiles()),
                         [](const ::testing::TestParamInfo<ChosenFile>& param_info) { return param_info.param.name; });

TEST_F(ViewerTest, ChooserErrorIsShownAndTheViewerAsksAgain) {
  ConvertSmallText();
  NoteViewerPrompt();
  Answer("Q:\\*.pcx");  // a drive that is not there
  NoteViewerPrompt();
  EmptyTheLine();
  NoteConversionPrompt();
  EmptyTheLine();
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_EQ(seen, (std::vector<std::string>{"viewer prompt", "viewer prompt", "conversion prompt"}));
  EXPECT_EQ(beeps, std::vector<std::string>{"beep: message on row 4"});
  EXPECT_EQ(kit.calls, std::vector<std::string>{});
}

TEST_F(ViewerTest, ViewingAnotherPictureLeavesTheNextConversionAlone) {
  // A 16-colour picture of another size and version is viewed between two
  // conversions of the same text; both pictures come out alike.
  PcxFixture colour;
  colour.width = 50;
  colour.height = 30;
  colour.planes = 4;
  colour.version = 2;
  colour.x_min = 7;
  for (std::size_t i = 0; i < 16; ++i) colour.header_palette[i] = Rgb{static_cast<std::uint8_t>(i * 16), 99, 1};
  SetIndices(colour, [](int x, int y) { return (x + y) % 16; });
  WriteBytes(tree.Path("work/colour.pcx"), EncodePcx(colour));
  tree.MakeFile("work/again.txt", "Hello\r\n");

  ConvertSmallText();
  keyboard.Type(kEsc + "colour.pcx" + kEnter + kOnlyFile + kEsc);
  Answer("again.txt");
  keyboard.Type("C").Type(kEnter);
  EmptyTheLine();
  EmptyTheLine();
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_EQ(std::count(kit.calls.begin(), kit.calls.end(), ScriptedImagingKit::kViewBuffer), 1);
  ASSERT_TRUE(tree.Exists("work/again.pcx"));
  EXPECT_EQ(tree.Content("work/again.pcx"), tree.Content("work/small.pcx"));
}

}  // namespace
}  // namespace pagima::testing
