// A platform over the virtual adapter and mouse, with plenty of memory, a
// one-file drive for font files, and a screen font whose glyphs a test
// chooses.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/dos_files.h"
#include "platform/memory.h"
#include "platform/mouse_virtual.h"
#include "platform/vga_virtual.h"
#include "screen/font_screen.h"

namespace pagima::testing {

// Files held in memory; only the handle operations a font load uses do
// anything.
class FontFiles final : public DosFiles {
 public:
  std::map<std::string, std::vector<std::uint8_t>> files;

  std::uint8_t CurrentDrive() override { return 2; }
  DosError CurrentDirectory(std::uint8_t, std::string& path) override {
    path.clear();
    return dos_error::kNone;
  }
  DosError FindFirst(const std::string&, std::uint8_t, FindData&) override { return dos_error::kNoMoreFiles; }
  DosError FindNext(FindData&) override { return dos_error::kNoMoreFiles; }
  DosError GetAttributes(const std::string&, std::uint8_t&) override { return dos_error::kFileNotFound; }
  DosError SetAttributes(const std::string&, std::uint8_t) override { return dos_error::kFileNotFound; }
  DosError OpenForReading(const std::string& name, FileHandle& handle) override {
    if (!files.contains(name)) return dos_error::kFileNotFound;
    open_ = name;
    position_ = 0;
    handle = 5;
    ++opened;
    return dos_error::kNone;
  }
  DosError Create(const std::string&, FileHandle&) override { return dos_error::kAccessDenied; }
  DosError Read(FileHandle, void* buffer, std::size_t count, std::size_t& done) override {
    const auto& bytes = files.at(open_);
    done = position_ >= bytes.size() ? 0 : std::min(count, bytes.size() - position_);
    if (done > 0) std::memcpy(buffer, bytes.data() + position_, done);
    position_ += done;
    return dos_error::kNone;
  }
  DosError Write(FileHandle, const void*, std::size_t, std::size_t& done) override {
    done = 0;
    return dos_error::kAccessDenied;
  }
  DosError Seek(FileHandle, std::int64_t offset, SeekOrigin, std::uint32_t& position) override {
    position_ = static_cast<std::size_t>(offset);
    position = static_cast<std::uint32_t>(offset);
    return dos_error::kNone;
  }
  DosError Length(FileHandle, std::uint32_t& length) override {
    length = static_cast<std::uint32_t>(files.at(open_).size());
    return dos_error::kNone;
  }
  DosError Close(FileHandle) override {
    ++closed;
    return dos_error::kNone;
  }
  DosError GetFileTime(FileHandle, std::uint16_t&, std::uint16_t&) override { return dos_error::kNone; }
  DosError SetFileTime(FileHandle, std::uint16_t, std::uint16_t) override { return dos_error::kNone; }
  DosError Delete(const std::string&) override { return dos_error::kFileNotFound; }
  DosError Rename(const std::string&, const std::string&) override { return dos_error::kFileNotFound; }

  int opened = 0;
  int closed = 0;

 private:
  std::string open_;
  std::size_t position_ = 0;
};

struct ScreenRig {
  explicit ScreenRig(bool mouse_present = true) : mouse(vga, mouse_present) {
    platform.memory = &memory;
    platform.video = &vga;
    platform.mouse = &mouse;
    platform.files = &files;
  }

  // Sets row `row` of the glyph of `code` in the layout of the current
  // GlyphStride.
  void SetGlyphRow(int code, int row, std::uint8_t bits) {
    std::uint16_t& word = font.ScreenFont[code * font.GlyphStride + row / 2];
    word = row % 2 == 0 ? static_cast<std::uint16_t>((word & 0xFF00) | bits)
                        : static_cast<std::uint16_t>((word & 0x00FF) | bits << 8);
  }

  // A font of 14-row glyphs (GlyphStride 7) in which every row of every
  // glyph differs from its neighbours: row r of code c is (c * 37 + r * 11) ^ 0xA5,
  // except code 32, which stays empty as a blank should.
  void UseTestFont14() {
    font.GlyphStride = 7;
    for (int code = 0; code < 256; ++code) {
      for (int row = 0; row < 14; ++row) SetGlyphRow(code, row, code == 32 ? 0 : TestRow(code, row));
    }
  }
  static std::uint8_t TestRow(int code, int row) { return static_cast<std::uint8_t>((code * 37 + row * 11) ^ 0xA5); }

  FakeMemory memory;
  VirtualVga vga;
  VirtualMouse mouse;
  FontFiles files;
  Platform platform;
  ScreenFontState font;
};

}  // namespace pagima::testing
