// A batch run of the program over a temporary tree mounted as drive C:
// (C:\WORK current), with a recording console, a fake clock and sound.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/start_up.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_console.h"
#include "doubles/fake_sound.h"
#include "drive_fixture.h"
#include "pcx_test_support.h"
#include "platform/cp866.h"
#include "platform/devices/clock.h"
#include "platform/devices/sound.h"
#include "platform/hosts/console.h"

namespace pagima {

inline std::string Cp866(const char* utf8) { return Utf8ToCp866(utf8).value(); }

// `count` lines of `line`, each ended by CR LF.
inline std::string Lines(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

class BatchTest : public DriveTest {
 protected:
  BatchTest() {
    platform.console = &console;
    platform.clock = &clock;
    platform.sound = &sound;
  }

  int Run(const std::string& tail) { return RunProgram(platform, tail); }

  // The picture beside a source, decoded.
  testing::Picture PictureAt(const std::string& relative) {
    const std::string content = tree.Content(relative);
    return testing::DecodePcx(std::vector<unsigned char>(content.begin(), content.end()));
  }

  // The console's lines without the empty ones.
  std::vector<std::string> Output() const {
    std::vector<std::string> lines;
    for (const auto& l : console.lines) {
      if (!l.empty()) lines.push_back(l);
    }
    return lines;
  }

  // The error stream's lines without the empty ones.
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < console.errors.size()) {
      std::size_t end = console.errors.find('\n', start);
      if (end == std::string::npos) end = console.errors.size();
      if (end > start) lines.push_back(console.errors.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  FakeConsole console;
  FakeClock clock;
  FakeSound sound;
};

}  // namespace pagima
