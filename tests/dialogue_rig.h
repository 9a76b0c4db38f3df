// The whole program on the headless host: a temporary tree mounted as drive
// C: (C:\WORK current), the virtual adapter and mouse, scripted keys, a fake
// clock and sound, and helpers that read the graphics screen back as cells.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/start_up.h"
#include "drive_fixture.h"
#include "platform/cp866.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/sound.h"
#include "platform/hosts/console.h"
#include "platform/hosts/headless_display.h"
#include "screen_cells.h"

namespace pagima::testing {

inline std::string Cp866(const char* utf8) { return Utf8ToCp866(utf8).value(); }

class DialogueTest : public DriveTest {
 protected:
  DialogueTest() : display(true) {
    platform.console = &console;
    platform.clock = &clock;
    platform.sound = &sound;
    platform.keyboard = &keyboard;
    platform.video = &display.vga();
    platform.mouse = &display.mouse();
  }

  int Run() { return RunProgram(platform, ""); }

  bool TextShows(int row, int column, const std::string& text, int foreground, int background) {
    return testing::TextShows(display.vga(), row, column, text, foreground, background);
  }

  // Saves the frame as a PNG artefact of the test under
  // <build>/test-artefacts/<name>.png.
  void Screenshot(const std::string& name) {
    const std::filesystem::path dir = PAGIMA_ARTEFACT_DIR;
    std::filesystem::create_directories(dir);
    std::string error;
    const bool saved = display.SavePng((dir / (name + ".png")).string(), error);
#ifdef PAGIMA_HAVE_PNG
    EXPECT_TRUE(saved) << error;
#else
    (void)saved;
#endif
  }

  HeadlessDisplay display;
  FakeConsole console;
  FakeClock clock;
  FakeSound sound;
  FakeKeyboard keyboard;
};

}  // namespace pagima::testing
