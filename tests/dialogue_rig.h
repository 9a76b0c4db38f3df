// The whole program on the headless host: a temporary tree mounted as drive
// C: (C:\WORK current), the virtual adapter and mouse, scripted keys, a fake
// clock and sound, and helpers that read the graphics screen back as cells.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "clicking_mouse.h"
#include "docs_pictures.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_console.h"
#include "doubles/fake_keyboard.h"
#include "drive_fixture.h"
#include "platform/cp866.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/sound.h"
#include "platform/dos/host_files.h"
#include "platform/hosts/console.h"
#include "platform/hosts/headless_display.h"
#include "platform/imaging/pcx_kit.h"
#include "screen_cells.h"

namespace pagima::testing {

// Passes every call on to the files below and lets a test look at the
// screen when a picture is put in place.
class WatchedFiles final : public DriveFiles {
 public:
  explicit WatchedFiles(DriveFiles& inner) : inner_(inner) {}
  std::function<void()> on_commit;
  // Called before every read, on the thread that reads.
  std::function<void()> on_read;

  std::uint8_t CurrentDrive() override { return inner_.CurrentDrive(); }
  DosError CurrentDirectory(std::uint8_t drive, std::string& path) override {
    return inner_.CurrentDirectory(drive, path);
  }
  DosError FindFirst(const std::string& mask, std::uint8_t attributes, FindData& area) override {
    return inner_.FindFirst(mask, attributes, area);
  }
  DosError FindNext(FindData& area) override { return inner_.FindNext(area); }
  DosError GetAttributes(const std::string& name, std::uint8_t& attributes) override {
    return inner_.GetAttributes(name, attributes);
  }
  DosError SetAttributes(const std::string& name, std::uint8_t attributes) override {
    return inner_.SetAttributes(name, attributes);
  }
  DosError OpenForReading(const std::string& name, FileHandle& handle) override {
    return inner_.OpenForReading(name, handle);
  }
  DosError Create(const std::string& name, FileHandle& handle) override { return inner_.Create(name, handle); }
  DosError Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& done) override {
    if (on_read) on_read();
    return inner_.Read(handle, buffer, count, done);
  }
  DosError ReadAt(FileHandle handle, std::uint64_t offset, void* buffer, std::size_t count,
                  std::size_t& done) override {
    if (on_read) on_read();
    return inner_.ReadAt(handle, offset, buffer, count, done);
  }
  DosError Reserve(FileHandle handle, std::uint64_t length) override { return inner_.Reserve(handle, length); }
  DosError Write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done) override {
    return inner_.Write(handle, buffer, count, done);
  }
  DosError Seek(FileHandle handle, std::int64_t offset, SeekOrigin origin, std::uint32_t& position) override {
    return inner_.Seek(handle, offset, origin, position);
  }
  DosError Length(FileHandle handle, std::uint32_t& length) override { return inner_.Length(handle, length); }
  DosError Close(FileHandle handle) override { return inner_.Close(handle); }
  DosError GetFileTime(FileHandle handle, std::uint16_t& date, std::uint16_t& time) override {
    return inner_.GetFileTime(handle, date, time);
  }
  DosError SetFileTime(FileHandle handle, std::uint16_t date, std::uint16_t time) override {
    return inner_.SetFileTime(handle, date, time);
  }
  DosError HoldsReplacedFile(FileHandle file, FileHandle replacement, bool& holds) override {
    return inner_.HoldsReplacedFile(file, replacement, holds);
  }
  DosError CreateReplacementAtHostPath(const std::string& host_path, FileHandle& handle) override {
    return inner_.CreateReplacementAtHostPath(host_path, handle);
  }
  DosError AttachStandardInput(int descriptor) override { return inner_.AttachStandardInput(descriptor); }
  DosError ReachesReplacedEntry(FileHandle file, FileHandle replacement, bool& reaches) override {
    return inner_.ReachesReplacedEntry(file, replacement, reaches);
  }
  DosError GetHostStamp(FileHandle handle, HostFileStamp& stamp) override {
    return inner_.GetHostStamp(handle, stamp);
  }
  DosError Delete(const std::string& name) override { return inner_.Delete(name); }
  DosError Rename(const std::string& from, const std::string& to) override { return inner_.Rename(from, to); }
  DosError CreateReplacement(const std::string& name, FileHandle& handle) override {
    return inner_.CreateReplacement(name, handle);
  }
  DosError DosPathOfHostPath(const std::string& host_path, std::string& dos_path) override {
    return inner_.DosPathOfHostPath(host_path, dos_path);
  }
  std::string LongPathName(const std::string& dos_path) override { return inner_.LongPathName(dos_path); }
  std::string HostNameOf(const std::string& dos_path) override { return inner_.HostNameOf(dos_path); }
  std::string HostPathOf(const std::string& dos_path) override { return inner_.HostPathOf(dos_path); }
  std::string HostReason(DosError error) override { return inner_.HostReason(error); }
  DosError CommitReplacement(FileHandle handle) override {
    if (on_commit) on_commit();
    return inner_.CommitReplacement(handle);
  }

 private:
  DriveFiles& inner_;
};

// A fake clock that lets a test look at the screen at a reading (the title
// and every message pause read it).
class WatchedClock final : public Clock {
 public:
  std::function<void()> on_reading;
  double TimeOfDay() override {
    if (on_reading) on_reading();
    return clock_.TimeOfDay();
  }
  void Yield() override { clock_.Yield(); }

 private:
  FakeClock clock_;
};

// Records beeps and tones like FakeSound and lets a test look at the
// screen at each beep (every message beeps once it is shown).
class WatchedSound final : public Sound {
 public:
  std::function<void()> on_beep;
  int beeps = 0;
  void Beep() override {
    ++beeps;
    if (on_beep) on_beep();
  }
  void Tone(int, double) override {}
};

inline std::string Cp866(const char* utf8) { return Utf8ToCp866(utf8).value(); }

// The chooser's menu entries: rows 1..9 from column 68.
inline std::vector<std::string> MenuEntries(Video& video) {
  std::vector<std::string> entries;
  for (int row = 1; row <= 9; ++row) {
    const std::string text = RowText(video, row, 68, 12);
    if (text.empty()) break;
    entries.push_back(text);
  }
  return entries;
}

class DialogueTest : public DriveTest {
 protected:
  DialogueTest() : display(true), watched(faults), mouse(display.mouse()) {
    platform.files = &watched;
    platform.console = &console;
    platform.clock = &clock;
    platform.sound = &sound;
    platform.keyboard = &keyboard;
    platform.video = &display.vga();
    platform.mouse = &mouse;
    platform.imaging = &imaging;
  }

  int Run() { return RunProgram(platform, ""); }

  // The same platform on a host whose display cannot be opened ("DISPLAY is
  // not set"), writing its console lines to `errors`.
  Platform WithoutDisplay(FakeConsole& errors) const {
    Platform without = platform;
    without.video = nullptr;
    without.open_display = [](Platform&, std::string& why) {
      why = "DISPLAY is not set";
      return false;
    };
    without.console = &errors;
    return without;
  }

  bool TextShows(int row, int column, const std::string& text, int foreground, int background) {
    return testing::TextShows(display.vga(), row, column, text, foreground, background);
  }
  // The query line without the editor's cursor after its text.
 public:
  std::string QueryLine() {
    std::string line = RowText(display.vga(), 3, 1, 63);
    if (line.ends_with(kCursorCell)) line.pop_back();
    return line;
  }
  static constexpr char kCursorCell = '?';  // how a cell with the blinking cursor reads back

 protected:

  // Saves the frame as a PNG artefact of the test under
  // <build>/test-artefacts/<name>.png; given a `docs_picture`, the frame is
  // also the README's picture docs/<docs_picture> (see docs_pictures.h).
  void Screenshot(const std::string& name, const std::string& docs_picture = {}) {
    if (!docs_picture.empty()) ExpectDocsPicture(display.Render(), docs_picture);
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
  WatchedFiles watched;
  ClickingMouse mouse;
  WatchedClock clock;
  WatchedSound sound;
  FakeKeyboard keyboard;
  PcxImagingKit imaging{platform};
};

}  // namespace pagima::testing
