/*
 * Fills the shared table of glyph words from a font file or from the font built into the program,
 * and passes the result on to the adapter when the screen is in 80 x 25 text mode. A load runs its
 * checks first, then sets GlyphStride, packs the design's rows into words by that stride, and
 * unpacks them again into bytes for the character generator. The restoring modes skip the table
 * and hand the adapter its own font back.
 */
#include "screen/font_screen.h"

#include <array>
#include <vector>

#include "platform/dos/host_files.h"
#include "platform/font_text.h"
#include "platform/dos/memory.h"
#include "platform/devices/video.h"

#include "data/kScreenFontText.inc"

namespace pagima {
namespace {

constexpr std::uint32_t kNeededGeneralMemory = 16384;
constexpr std::uint32_t kNeededStringMemory = 5120;
constexpr std::size_t kLongestFileName = 127;
constexpr std::int16_t kStride14 = 7;
constexpr std::int16_t kStride16 = 8;
// What the restoring modes leave in GlyphStride.
constexpr std::int16_t kStrideAfterRestore = 8;

// Parsed at compile time, so a glyph text that is incomplete stops the build instead of showing up
// on screen.
constexpr auto kBuiltIn = ParseFontText<kScreenFontGlyphs, kFontFileGlyphRows>(kScreenFontText);
static_assert(kBuiltIn.Complete(), "data/screen_font.txt must hold 256 glyphs of 16 rows");

// Copies a design of 16 rows per glyph (a font file's 4096 bytes or the
// built-in font) into the table, two rows to a word, keeping the first
// 2 x GlyphStride rows of each glyph: a 14-row load drops rows 14 and 15.
void FillFromDesign(ScreenFontState& font, const std::uint8_t* design) {
  for (int glyph = 0; glyph < kScreenFontGlyphs; ++glyph) {
    for (int word = 0; word < font.GlyphStride; ++word) {
      const std::uint8_t* rows = design + kFontFileGlyphRows * glyph + 2 * word;
      // The design is stepped by 16 bytes per glyph, the table by GlyphStride words. With stride
      // 7, word 3 of glyph 65 takes design bytes 1046 and 1047 (rows 6 and 7) and goes to table
      // word 458.
      font.ScreenFont[font.GlyphStride * glyph + word] = static_cast<std::uint16_t>(rows[0] | rows[1] << 8);
    }
  }
}

// Reads the 4096 font bytes at `offset`; false when the file cannot be
// opened or read, or does not reach offset + 4096.
bool ReadFontFile(DosFiles& files, const std::string& name, std::int32_t offset,
                  std::array<std::uint8_t, kFontFileBytes>& bytes) {
  FileHandle handle = 0;
  if (files.OpenForReading(name, handle) != dos_error::kNone) return false;
  std::uint32_t length = 0;
  // The sum is formed in 64 bits because an offset near the 32-bit maximum would overflow when
  // 4096 is added.
  bool ok = files.Length(handle, length) == dos_error::kNone && offset >= 0 &&
            static_cast<std::int64_t>(offset) + kFontFileBytes <= static_cast<std::int64_t>(length);
  std::uint32_t position = 0;
  ok = ok && files.Seek(handle, offset, SeekOrigin::kStart, position) == dos_error::kNone;
  std::size_t total = 0;
  // A read may deliver less than asked, so it repeats until 4096 bytes are in; a read of 0 bytes
  // counts as failure, which also keeps the loop from running forever.
  while (ok && total < bytes.size()) {
    std::size_t done = 0;
    ok = files.Read(handle, bytes.data() + total, bytes.size() - total, done) == dos_error::kNone && done > 0;
    total += done;
  }
  files.Close(handle);
  return ok;
}

}  // namespace

const std::uint8_t* BuiltInScreenFont() {
  return kBuiltIn.bytes.data();
}

void LoadScreenFont(Platform& platform, ScreenFontState& font, const std::string& file_name, std::int32_t offset,
                    std::int16_t mode, std::int16_t& status) {
  // Stands as the answer when memory is short, as that return sets no other.
  status = 0;
  if (!HasFreeMemory(platform.memory, kNeededGeneralMemory, kNeededStringMemory)) {
    return;
  }
  const bool load = mode == font_mode::kLoad14 || mode == font_mode::kLoad16;
  const bool restore = mode == font_mode::kRestoreAdapter14 || mode == font_mode::kRestoreAdapter16;
  if (!load && !restore) {
    status = 1;
    return;
  }
  if (load && file_name.size() > kLongestFileName) {
    status = 3;
    return;
  }
  // 256 glyphs of 8 words fill indices 0..2047 exactly; 14-row glyphs use only 0..1791, but the
  // full bounds are required for them too.
  if (!font.ScreenFont.HasBounds(0, kScreenFontLastWord)) {
    status = 2;
    return;
  }
  const bool text_screen = platform.video->GetMode() == video_mode::kText80x25;

  if (restore) {
    font.GlyphStride = kStrideAfterRestore;
    if (text_screen) {
      platform.video->LoadAdapterFont(mode == font_mode::kRestoreAdapter14 ? AdapterFont::k8x14 : AdapterFont::k8x16);
      platform.video->SetBlink(true);
    }
    status = -1;
    return;
  }

  // Must be set before the fill and the unpacking below, which both compute their table indices
  // from it.
  font.GlyphStride = mode == font_mode::kLoad14 ? kStride14 : kStride16;
  const int rows = 2 * font.GlyphStride;
  if (file_name.empty()) {
    FillFromDesign(font, BuiltInScreenFont());
  } else {
    std::array<std::uint8_t, kFontFileBytes> bytes{};
    if (!ReadFontFile(*platform.files, file_name, offset, bytes)) {
      status = 4;
      return;
    }
    FillFromDesign(font, bytes.data());
  }

  if (text_screen) {
    std::vector<std::uint8_t> glyphs;
    glyphs.reserve(static_cast<std::size_t>(kScreenFontGlyphs * rows));
    for (int code = 0; code < kScreenFontGlyphs; ++code) {
      for (int row = 0; row < rows; ++row) glyphs.push_back(ScreenGlyphRow(font, code, row));
    }
    platform.video->LoadUserFont(glyphs.data(), kScreenFontGlyphs, 0, rows);
    platform.video->SetBlink(false);
  }
  status = -1;
}

}  // namespace pagima
