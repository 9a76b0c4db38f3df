// The dialogue as a user meets it: start-up, the prompt screen, the
// messages, the way out.
#include <gtest/gtest.h>

#include "dialogue_rig.h"
#include "platform/devices/video.h"

namespace pagima::testing {
namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kEnter = 13;

TEST_F(DialogueTest, EmptiedLineEndsOnTheTextScreenWithStatusZero) {
  bool prompt_seen = false;
  keyboard
      .Do([&] {
        prompt_seen = true;
        EXPECT_EQ(display.vga().GetMode(), video_mode::kGraphics640x480);
        EXPECT_TRUE(TextShows(1, 1, Cp866("Укажите исходный файл или маску для выбора:"), 15, 0));
        EXPECT_TRUE(TextShows(2, 1, Cp866("(Для выхода из программы очистите строку и нажмите <Enter>)"), 15, 0));
        EXPECT_TRUE(TextShows(3, 1, "*.txt", 8, 11));
        Screenshot("dialogue-prompt");
      })
      .Type(std::string(1, static_cast<char>(kEsc)))
      .Type(std::string(1, static_cast<char>(kEnter)));
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_TRUE(prompt_seen);
  EXPECT_EQ(display.vga().GetMode(), video_mode::kText80x25);
  EXPECT_EQ(display.vga().ReadCell(0, 0, 0), (TextCell{' ', 0x07}));
  EXPECT_EQ(console.Text(), "");
}

}  // namespace
}  // namespace pagima::testing
