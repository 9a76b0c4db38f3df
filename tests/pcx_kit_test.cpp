/*
 * Drives the imaging kit through fake files, memory, keyboard and clock and a virtual VGA screen,
 * and checks its result codes, handles, decoded bits and screen pixels. Pictures come from a
 * formula, so the tests compute the expected value of a pixel at any position instead of storing
 * images. A test writes an encoded file into the in-memory disk, gives the kit a work buffer,
 * creates a picture buffer, loads the file into it and, for viewing, selects a display type and
 * turns graphics on. The view tests queue keys and pixel checks before the view starts, because
 * the view runs until the queued Escape ends it.
 */
#include "platform/imaging/pcx_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/fake_clock.h"
#include "doubles/fake_keyboard.h"
#include "doubles/fake_memory.h"
#include "memory_files.h"
#include "pcx_fixtures.h"
#include "platform/context.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/vga_virtual.h"
#include "platform/dos/memory.h"
#include "platform/imaging/pcx_decoder.h"

namespace pagima {
namespace {

using testing::Bytes;

// Going 7 pixels right adds 21 + 1 = 22 and going 11 down adds 55, both multiples of 11, so the
// pattern repeats every 7 across and 11 down. Two view positions that differ by such multiples
// look alike, so choose expected offsets with that in mind: 32120 leaves 4 when divided by 7 and
// cannot pass for 0.
bool PatternLight(std::int32_t x, std::int32_t y) { return (x * 3 + y * 5 + x / 7) % 11 < 5; }

// A one-bit picture of the pattern, as a file.
Bytes PatternFile(int width, int height) {
  testing::PcxFixture f;
  f.width = width;
  f.height = height;
  // Makes index 1 the white entry, so light pixels are 1 bits. The header test finds this value
  // again at colour_map[3], the first component of entry 1.
  f.header_palette[1] = Rgb{255, 255, 255};
  testing::SetIndices(f, [](int x, int y) { return PatternLight(x, y) ? 1 : 0; });
  return testing::EncodePcx(f);
}

struct KitRig {
  explicit KitRig(const PcxThreads& threads = HostPcxThreads()) : kit(platform, threads) {
    platform.files = &files;
    platform.memory = &memory;
    platform.video = &vga;
    platform.keyboard = &keyboard;
    platform.clock = &clock;
  }

  void Put(const std::string& name, const Bytes& bytes) { files.files[name] = bytes; }

  // Creates a buffer of the file's size and loads the file into it.
  std::uint32_t Load(const std::string& name, std::int32_t width, std::int32_t height) {
    // A load without a work buffer is refused, so this comes first. The checks here are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(kit.SetWorkBuffer(work.data(), static_cast<std::uint32_t>(work.size())), 0);
    std::uint32_t handle = 0;
    EXPECT_EQ(kit.CreateBuffer(memory_kind::kExpanded, handle, display_type::kVga640x480x2, width, height), 0);
    EXPECT_EQ(kit.LoadFile(name, handle), 0);
    return handle;
  }

  // A file of the pattern, loaded and ready to be viewed on the two-colour
  // screen.
  std::uint32_t Ready(const std::string& name, std::int32_t width, std::int32_t height) {
    Put(name, PatternFile(width, height));
    const std::uint32_t handle = Load(name, width, height);
    // The type has to be selected before graphics is turned on; Graphics(1) without one gives
    // kNoDisplayType.
    EXPECT_EQ(kit.SelectDisplayType(display_type::kVga640x480x2), 0);
    EXPECT_EQ(kit.Graphics(1), 0);
    return handle;
  }

  // Whether the window of the screen shows the pattern from (x, y) on.
  ::testing::AssertionResult Shows(int window_width, int window_height, std::int32_t x, std::int32_t y) {
    for (int sy = 0; sy < window_height; ++sy) {
      for (int sx = 0; sx < window_width; ++sx) {
        if (vga.GetPixel(sx, sy) != (PatternLight(x + sx, y + sy) ? 1 : 0)) {
          return ::testing::AssertionFailure() << "screen pixel " << sx << ", " << sy << " is not picture pixel "
                                               << x + sx << ", " << y + sy;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  testing::MemoryFiles files;
  FakeMemory memory;
  VirtualVga vga;
  FakeKeyboard keyboard;
  FakeClock clock;
  // Declared before the kit and after the devices: members are built in this order, so the
  // platform exists when the kit receives it, and the kit is destroyed before any of them. The
  // device pointers are set only in the constructor's body, after the kit is built.
  Platform platform;
  PcxImagingKit kit;
  std::vector<std::uint8_t> work = std::vector<std::uint8_t>(6400);
};

TEST(PcxKit, ReadHeaderWantsAFileThatOpensAndStartsWithTen) {
  KitRig rig;
  const Bytes good = PatternFile(50, 20);
  rig.Put("C:\\GOOD.PCX", good);
  // One byte short of the 128-byte header.
  rig.Put("C:\\SHORT.PCX", Bytes(good.begin(), good.begin() + 127));
  Bytes eleven = good;
  eleven[0] = 11;
  rig.Put("C:\\ELEVEN.PCX", eleven);
  Bytes broken = good;
  broken[3] = 3;  // not judged by ReadHeader
  rig.Put("C:\\BROKEN.PCX", broken);

  struct Case {
    std::string name;
    std::int16_t result;
  };
  const Case cases[] = {{"C:\\GOOD.PCX", 0},
                        {"C:\\MISSING.PCX", imaging_error::kCannotOpen},
                        {"C:\\SHORT.PCX", imaging_error::kNotPcx},
                        {"C:\\ELEVEN.PCX", imaging_error::kNotPcx},
                        {"C:\\BROKEN.PCX", 0}};
  for (const Case& c : cases) {
    PcxFileHeader header{};
    EXPECT_EQ(rig.kit.ReadHeader(c.name, header), c.result) << c.name;
    // Checked for the refused files too: a failed read must not leave its file open.
    EXPECT_EQ(rig.files.OpenHandles(), 0u) << c.name;
  }
  PcxFileHeader header{};
  ASSERT_EQ(rig.kit.ReadHeader("C:\\GOOD.PCX", header), 0);
  EXPECT_EQ(header.manufacturer, 10);
  EXPECT_EQ(header.x_max, 49);
  EXPECT_EQ(header.y_max, 19);
  // 50 pixels need 7 bytes, and the file's scan lines are padded to an even count, hence 8.
  EXPECT_EQ(header.bytes_per_line, 8);
  EXPECT_EQ(header.colour_map[3], 255);
}

TEST(PcxKit, WorkBufferOfAtLeast2048Bytes) {
  KitRig rig;
  std::vector<std::uint8_t> work(2048);
  EXPECT_EQ(rig.kit.SetWorkBuffer(work.data(), 2047), imaging_error::kWorkBufferTooSmall);
  EXPECT_EQ(rig.kit.SetWorkBuffer(nullptr, 4096), imaging_error::kNoWorkBuffer);
  rig.Put("C:\\P.PCX", PatternFile(30, 10));
  std::uint32_t handle = 0;
  ASSERT_EQ(rig.kit.CreateBuffer(memory_kind::kConventional, handle, display_type::kVga640x480x2, 30, 10), 0);
  // Neither refused call above installed a buffer, so the load still finds none. The same load
  // succeeds once 2048 bytes, the smallest accepted size, are set.
  EXPECT_EQ(rig.kit.LoadFile("C:\\P.PCX", handle), imaging_error::kNoWorkBuffer);
  EXPECT_EQ(rig.kit.SetWorkBuffer(work.data(), 2048), 0);
  EXPECT_EQ(rig.kit.LoadFile("C:\\P.PCX", handle), 0);
}

// The size is the width rounded up to whole bytes times the height, without padding to even: 1 x 1
// takes 1 byte, and 9 x 2 takes 2 * 2 = 4. Errors come back through the same return value as
// sizes.
TEST(PcxKit, BufferSizeIsThePicturePackedOneBitAPixel) {
  KitRig rig;
  struct Case {
    std::int16_t type;
    std::int32_t width, height, size;
  };
  const Case cases[] = {
      {6, 1, 1, 1},
      {6, 9, 2, 4},
      {6, 640, 456, 80 * 456},
      {6, 32760, 32760, 4095 * 32760},
      {6, 32767, 1, 4096},
      {5, 10, 10, imaging_error::kUnknownDisplayType},
      {6, 0, 10, imaging_error::kBadSize},
      {6, 10, -1, imaging_error::kBadSize},
      {6, 32768, 1, imaging_error::kBadSize},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rig.kit.BufferSize(c.type, c.width, c.height), c.size) << c.type << ": " << c.width << " x " << c.height;
  }
}

TEST(PcxKit, ExpandedMemoryIsPresentAndBothKindsAreTheHostsFreeMemory) {
  KitRig rig;
  EXPECT_EQ(rig.kit.ExpandedMemoryPresent(), 0);
  rig.memory.general = 123456;
  EXPECT_EQ(rig.kit.FreeMemory(memory_kind::kExpanded), 123456u);
  EXPECT_EQ(rig.kit.FreeMemory(memory_kind::kConventional), 123456u);
  // An unknown kind reports no free memory rather than an error code.
  EXPECT_EQ(rig.kit.FreeMemory(2), 0u);
}

TEST(PcxKit, CreateBufferRefusesWhatDoesNotFit) {
  KitRig rig;
  std::uint32_t handle = 77;
  // One byte less than the 36480 that 640 x 456 needs; the exact amount is accepted further down.
  rig.memory.general = 80 * 456 - 1;
  EXPECT_EQ(rig.kit.CreateBuffer(memory_kind::kExpanded, handle, display_type::kVga640x480x2, 640, 456),
            imaging_error::kNoMemory);
  EXPECT_EQ(rig.kit.CreateBuffer(2, handle, display_type::kVga640x480x2, 10, 10), imaging_error::kUnknownMemoryKind);
  EXPECT_EQ(rig.kit.CreateBuffer(memory_kind::kExpanded, handle, 5, 10, 10), imaging_error::kUnknownDisplayType);
  EXPECT_EQ(rig.kit.CreateBuffer(memory_kind::kExpanded, handle, display_type::kVga640x480x2, 0, 10),
            imaging_error::kBadSize);
  // A refused creation leaves the caller's handle as it was and adds no buffer.
  EXPECT_EQ(handle, 77u);
  EXPECT_EQ(rig.kit.BufferCount(), 0u);

  rig.memory.general = 80 * 456;
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  ASSERT_EQ(rig.kit.CreateBuffer(memory_kind::kExpanded, first, display_type::kVga640x480x2, 640, 456), 0);
  ASSERT_EQ(rig.kit.CreateBuffer(memory_kind::kConventional, second, display_type::kVga640x480x2, 8, 8), 0);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(rig.kit.BufferCount(), 2u);
  EXPECT_EQ(rig.kit.FreeBuffer(first), 0);
  EXPECT_EQ(rig.kit.FreeBuffer(first), imaging_error::kBadHandle);
  // No such file exists on this disk either, so kBadHandle rather than kCannotOpen shows that the
  // handle is judged before the file is opened.
  EXPECT_EQ(rig.kit.LoadFile("C:\\P.PCX", first), imaging_error::kBadHandle);
  EXPECT_EQ(rig.kit.BufferCount(), 1u);
}

TEST(PcxKit, LoadFileDecodesTheWholePictureAndClosesTheFile) {
  // As the host decodes a picture this small, and in windows of chunks of
  // 17 bytes on three threads, as it decodes the largest.
  const PcxThreads ways[] = {HostPcxThreads(), {3, 0, 17}};
  for (const PcxThreads& threads : ways) {
    SCOPED_TRACE("from " + std::to_string(threads.from_bytes) + " bytes on in windows");
    KitRig rig(threads);
    // 203 pixels are 25 full bytes and 3 pixels more, so each row ends in a partly used byte.
    rig.Put("C:\\P.PCX", PatternFile(203, 37));
    const std::uint32_t handle = rig.Load("C:\\P.PCX", 203, 37);
    const std::uint8_t* bits = rig.kit.Bits(handle);
    ASSERT_NE(bits, nullptr);
    for (int y = 0; y < 37; ++y) {
      for (int x = 0; x < 203; ++x) {
        ASSERT_EQ(testing::PackedLight(bits, MonoStride(203), x, y), PatternLight(x, y)) << x << ", " << y;
      }
    }
    EXPECT_EQ(rig.files.OpenHandles(), 0u);

    EXPECT_EQ(rig.kit.LoadFile("C:\\MISSING.PCX", handle), imaging_error::kCannotOpen);
    const Bytes whole = PatternFile(203, 37);
    rig.Put("C:\\CUT.PCX", Bytes(whole.begin(), whole.end() - 10));
    // Getting as far as kTruncated also shows that the failed load before it left the handle
    // valid.
    EXPECT_EQ(rig.kit.LoadFile("C:\\CUT.PCX", handle), imaging_error::kTruncated);
    EXPECT_EQ(rig.files.OpenHandles(), 0u);
  }
}

TEST(PcxKit, GraphicsOnSwitchesToTheDisplayTypesModeOnlyWhenNeeded) {
  KitRig rig;
  EXPECT_EQ(rig.kit.Graphics(1), imaging_error::kNoDisplayType);
  EXPECT_EQ(rig.kit.SelectDisplayType(5), imaging_error::kUnknownDisplayType);
  ASSERT_EQ(rig.kit.SelectDisplayType(display_type::kVga640x480x2), 0);
  ASSERT_EQ(rig.kit.Graphics(1), 0);
  EXPECT_EQ(rig.vga.mode(), video_mode::kGraphics640x480Mono);
  // Already in that mode: the screen is not cleared.
  rig.vga.SetPixel(3, 4, 1);
  ASSERT_EQ(rig.kit.Graphics(1), 0);
  EXPECT_EQ(rig.vga.GetPixel(3, 4), 1);
  ASSERT_EQ(rig.kit.Graphics(0), 0);
  EXPECT_EQ(rig.vga.mode(), video_mode::kText80x25);
}

TEST(PcxKit, ViewBufferRefusesWhatItCannotShow) {
  KitRig rig;
  rig.Put("C:\\P.PCX", PatternFile(700, 500));
  const std::uint32_t handle = rig.Load("C:\\P.PCX", 700, 500);
  ASSERT_EQ(rig.kit.SelectDisplayType(display_type::kVga640x480x2), 0);
  EXPECT_EQ(rig.kit.ViewBuffer(handle, 700, 500, 0, 0, 639, 455, 0), imaging_error::kNotInGraphics);
  ASSERT_EQ(rig.kit.Graphics(1), 0);
  struct Case {
    std::string what;
    std::uint32_t handle;
    std::int32_t width, height;
    std::int16_t left, top, right, bottom, option;
    std::int16_t result;
  };
  // Each case changes one thing in an otherwise acceptable call, so only one reason for refusal
  // applies. Window edges are inclusive: 0 to 639 is 640 columns. The picture is larger than the
  // screen, so the off-screen cases fail on the screen's limits and not on the picture's. The
  // cases run before the second buffer exists, since that one might be given the number handle +
  // 1.
  const Case cases[] = {
      {"option 1", handle, 700, 500, 0, 0, 639, 455, 1, imaging_error::kUnknownViewOption},
      {"no such buffer", handle + 1, 700, 500, 0, 0, 639, 455, 0, imaging_error::kBadHandle},
      {"another size", handle, 699, 500, 0, 0, 639, 455, 0, imaging_error::kSizeMismatch},
      {"right edge off the screen", handle, 700, 500, 0, 0, 640, 455, 0, imaging_error::kBadWindow},
      {"bottom edge off the screen", handle, 700, 500, 0, 0, 639, 480, 0, imaging_error::kBadWindow},
      {"left after right", handle, 700, 500, 10, 0, 9, 455, 0, imaging_error::kBadWindow},
      {"negative top", handle, 700, 500, 0, -1, 639, 455, 0, imaging_error::kBadWindow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rig.kit.ViewBuffer(c.handle, c.width, c.height, c.left, c.top, c.right, c.bottom, c.option), c.result)
        << c.what;
  }
  rig.Put("C:\\S.PCX", PatternFile(100, 50));
  const std::uint32_t small = rig.Load("C:\\S.PCX", 100, 50);
  // Right edge 100 makes 101 columns, one more than the picture has, though the screen has room.
  EXPECT_EQ(rig.kit.ViewBuffer(small, 100, 50, 0, 0, 100, 49, 0), imaging_error::kBadWindow) << "wider than the picture";
}

// The view through the keys and the pixels of the window.
TEST(PcxKit, ViewOfTheWidestPictureScrollsAcrossIt) {
  KitRig rig;
  const std::uint32_t handle = rig.Ready("C:\\WIDE.PCX", 32760, 12);
  rig.vga.FillRect(0, 12, 639, 479, 1);
  std::vector<std::string> failures;
  auto expect = [&](std::int32_t x, const std::string& after) {
    // Queued now and run during the view, after this call has returned, so x and after are
    // captured by value.
    rig.keyboard.Do([&rig, &failures, x, after] {
      const auto shown = rig.Shows(640, 12, x, 0);
      if (!shown) failures.push_back(after + ": " + shown.message());
    });
  };
  expect(0, "start");
  rig.keyboard.TypeExtended(key_code::kEnd);
  // The last position that fills the window: 32760 - 640.
  expect(32120, "End");
  rig.keyboard.TypeExtended(key_code::kHome);
  rig.keyboard.TypeExtended(key_code::kCtrlRight);
  expect(640, "Ctrl+Right");
  rig.keyboard.TypeExtended(key_code::kCtrlRight);
  expect(1280, "Ctrl+Right twice");
  // The picture is exactly as tall as the window, so vertical keys have nowhere to go and the
  // position stays put.
  for (const std::uint8_t code : {key_code::kUp, key_code::kDown, key_code::kPgUp, key_code::kPgDn}) {
    rig.keyboard.TypeExtended(code);
    expect(1280, "vertical key " + std::to_string(code));
  }
  rig.keyboard.TypeExtended(key_code::kRight);
  // The starting step across is 32 pixels: 1280 + 32.
  expect(1312, "Right");
  // Has to come before Escape, which ends the view; the yields expected at the end rest on this
  // stretch without keys.
  rig.keyboard.Quiet(50);
  rig.keyboard.Type("\x1b");
  ASSERT_EQ(rig.kit.ViewBuffer(handle, 32760, 12, 0, 0, 639, 11, 0), 0);
  // Without this, checks that never ran would pass unnoticed, since the failure list would be
  // empty as well.
  EXPECT_TRUE(rig.keyboard.ScriptDone());
  EXPECT_EQ(failures, std::vector<std::string>{});
  // Below the window the screen is as it was; waiting gave the processor away.
  for (int y = 12; y < 480; y += 7) EXPECT_EQ(rig.vga.GetPixel(y % 640, y), 1) << y;
  EXPECT_GE(rig.clock.yields(), 50);
}

TEST(PcxKit, ViewOfASmallPictureStaysInItsCorner) {
  KitRig rig;
  const std::uint32_t handle = rig.Ready("C:\\S.PCX", 100, 50);
  rig.vga.FillRect(0, 0, 639, 479, 1);
  int looked = 0;
  std::vector<std::string> failures;
  for (const std::uint8_t code : {key_code::kEnd, key_code::kCtrlPgDn, key_code::kDown, key_code::kRight,
                                  key_code::kPgDn, key_code::kCtrlRight}) {
    rig.keyboard.TypeExtended(code);
    rig.keyboard.Do([&] {
      ++looked;
      if (const auto shown = rig.Shows(100, 50, 0, 0); !shown) failures.push_back(shown.message());
      // Beside and below the window nothing is drawn.
      if (rig.vga.GetPixel(100, 0) != 1 || rig.vga.GetPixel(0, 50) != 1) failures.push_back("drawn outside");
    });
  }
  rig.keyboard.Type("\x1b");
  ASSERT_EQ(rig.kit.ViewBuffer(handle, 100, 50, 0, 0, 99, 49, 0), 0);
  // One look per key; proves that the queued checks really ran.
  EXPECT_EQ(looked, 6);
  EXPECT_EQ(failures, std::vector<std::string>{});
}

TEST(PcxKit, ViewAtTheFarCornerOfATallPicture) {
  KitRig rig;
  const std::uint32_t handle = rig.Ready("C:\\T.PCX", 1000, 2000);
  std::vector<std::string> failures;
  auto expect = [&](std::int32_t x, std::int32_t y, const std::string& after) {
    rig.keyboard.Do([&rig, &failures, x, y, after] {
      if (const auto shown = rig.Shows(640, 456, x, y); !shown) failures.push_back(after + ": " + shown.message());
    });
  };
  rig.keyboard.TypeExtended(key_code::kCtrlPgDn);
  // The far corner is 1000 - 640 across and 2000 - 456 down. Ctrl+PgUp then returns to the top but
  // keeps the column.
  expect(360, 1544, "Ctrl+PgDn");
  rig.keyboard.TypeExtended(key_code::kCtrlPgUp);
  expect(360, 0, "Ctrl+PgUp");
  rig.keyboard.Type("-").TypeExtended(key_code::kDown).TypeExtended(key_code::kLeft);
  // One "-" halves the step across from 32 to 16, so Left goes from 360 to 344, and Down moves 64.
  expect(344, 64, "-, Down, Left");
  // From the corner with "+" four times: steps of 256 and 1024.
  rig.keyboard.TypeExtended(key_code::kCtrlHome).Type("++++").TypeExtended(key_code::kRight).TypeExtended(key_code::kDown);
  // Ctrl+Home resets the position but not the steps: doubling 16 and 64 four times gives 256 and
  // 1024, while steps reset to 32 across would have given 512. Both targets lie short of the far
  // corner, so no limit hides a wrong step.
  expect(256, 1024, "Ctrl+Home, + four times, Right, Down");
  // "-" five times from there: 128, 64, 32, 16 and 8 across, 32 down.
  rig.keyboard.Type("-----").TypeExtended(key_code::kLeft).TypeExtended(key_code::kUp);
  // The steps are now 8 and 32: 256 - 8 and 1024 - 32.
  expect(248, 992, "- five times, Left, Up");
  rig.keyboard.Type("\x1b");
  ASSERT_EQ(rig.kit.ViewBuffer(handle, 1000, 2000, 0, 0, 639, 455, 0), 0);
  EXPECT_EQ(failures, std::vector<std::string>{});
}

}  // namespace
}  // namespace pagima
