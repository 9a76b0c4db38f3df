/*
 * Turns a command word and packed settings into mouse driver calls. SetupMouse works in a fixed
 * order: sensitivity, horizontal limits, vertical limits, position, hot spot, pointer. A setting
 * goes to the driver as soon as its own check passes, so a refusal further down leaves the earlier
 * ones in force. The kind in the low two bits decides how numbers are converted and checked and
 * which pointer is set. Graphics pointers of kind 2 are built from the shared screen font into the
 * caller's shape array.
 */
#include "screen/mous_mouse.h"

#include <array>

#include "platform/dos/memory.h"
#include "platform/devices/mouse_driver.h"
#include "screen/anvo_text.h"

namespace pagima {
namespace {

constexpr std::uint32_t kNeededGeneralMemory = 4096;
constexpr std::uint32_t kNeededStringMemory = 1024;
constexpr std::int64_t kPackFactor = 2000;

constexpr int kLowestSensitivity = 1;
constexpr int kHighestSensitivity = 128;
// Driver ranges: the text screen counts 8 units per cell and the last cell
// starts at 632 x 192; the graphics screens count pixels of 640 x 480.
constexpr std::int64_t kTextLastX = 632;
constexpr std::int64_t kTextLastY = 192;
constexpr std::int64_t kGraphicsLastX = 640;
constexpr std::int64_t kGraphicsLastY = 480;
constexpr std::int64_t kTextUnitsPerCell = 8;
constexpr std::int64_t kHotSpotBias = 16;
constexpr std::int64_t kHighestHotSpot = 32;
constexpr int kHighestCharacter = 255;

// The character sits in pointer columns 4 to 11 and rows 1 to 14.
constexpr int kGlyphShift = 4;
constexpr int kFirstGlyphRow = 1;
constexpr int kGlyphRows = 14;
constexpr int kShapeRows = 16;
constexpr std::uint16_t kCellColumns = 0x0FF0;

struct Pair {
  std::int64_t a;
  std::int64_t b;
};

// a = floor(value / 2000), b = value - 2000 a.
Pair Unpack(std::int32_t value) {
  // Division truncates towards zero, so a negative value with a remainder needs one step down to
  // keep b within 0..1999. 160025 gives 80 and 25; -1 gives -1 and 1999.
  std::int64_t a = value / kPackFactor;
  if (value < 0 && value % kPackFactor != 0) --a;
  return Pair{a, value - kPackFactor * a};
}

bool Within(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

// The 16-bit register a number would occupy.
std::int16_t Register(std::int64_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF)); }

// The driver ANDs the screen cell with the first mask and XORs the result with the second; the low
// byte is the character, the high byte the attribute. Style 3 with character 41h over cell 1E51h
// gives 1E00h, then 1E00h XOR F041h = EE41h: new character, background inverted.
struct TextMasks {
  std::uint16_t screen;
  std::uint16_t pointer;  // the character code is added for styles 2 to 6
  bool with_character;
};

// Text pointer masks of styles 1 to 6.
constexpr std::array<TextMasks, 6> kTextStyles = {{
    {0xFFFF, 0xFF00, false},  // same character, attribute inverted
    {0xFF00, 0xFF00, true},   // character c, attribute inverted
    {0xFF00, 0xF000, true},   // character c, background inverted
    {0xFF00, 0x0F00, true},   // character c, foreground inverted
    {0x0000, 0xF000, true},   // character c in attribute F0h
    {0x0000, 0x0F00, true},   // character c in attribute 0Fh
}};

// The style field has three bits, so 0 and 7 can arrive too. They must be refused before
// kTextStyles is indexed with style - 1.
bool KnownStyle(int style) { return style >= 1 && style <= 6; }

// Screen and pointer mask of pointer rows 1 to 14 for graphics style 1..6,
// g being the glyph row already placed in columns 4 to 11.
void GraphicsStyleRow(int style, std::uint16_t g, std::uint16_t& screen, std::uint16_t& pointer) {
  // Inverts within columns 4 to 11 and leaves the outer columns 0: g = 0180h gives 0E70h.
  const std::uint16_t inverse = static_cast<std::uint16_t>(~g & kCellColumns);
  // Screen bits are ANDed with screen, then XORed with pointer. Styles 3 and 4 keep the picture
  // below and invert it around or on the glyph; styles 5 and 6 clear the glyph's columns first, so
  // the glyph stands on a plain ground.
  switch (style) {
    case 1: screen = 0xFFFF; pointer = 0x0FF0; break;
    case 2: screen = 0xF00F; pointer = 0xF00F; break;
    case 3: screen = 0xFFFF; pointer = inverse; break;
    case 4: screen = 0xFFFF; pointer = g; break;
    case 5: screen = 0xF00F; pointer = inverse; break;
    default: screen = 0xF00F; pointer = g; break;
  }
}

GraphicsPointerShape ToDriverShape(const PointerShape& shape) {
  GraphicsPointerShape words{};
  for (int i = 0; i < 32; ++i) words[static_cast<std::size_t>(i)] = shape[i];
  return words;
}

}  // namespace

void SetupMouse(Platform& platform, const ScreenFontState& font, std::int16_t mouse_present,
                const MouseSettings& settings, std::int16_t /*count*/, PointerShape& shape,
                std::int16_t /*shape_count*/, std::int16_t command, std::int16_t character, std::int16_t& status) {
  using namespace mouse_command;
  status = 0;
  if (!HasFreeMemory(platform.memory, kNeededGeneralMemory, kNeededStringMemory)) return;
  // Elements 1 to 5 are read below, so a lower bound under 1 is accepted as well.
  if (settings.Lower() > 1 || settings.Upper() != 5) {
    status = 1;
    return;
  }
  if (!shape.HasBounds(0, 31)) {
    status = 2;
    return;
  }
  MouseDriver& driver = *platform.mouse;
  // Comes before the test of mouse_present, because the driver's answer here is what tells whether
  // there is a mouse. An answer other than -1 becomes 0.
  if (command == kReset) {
    status = driver.Reset() == -1 ? -1 : 0;
    return;
  }
  if (mouse_present == 0) return;
  if (!font.ScreenFont.HasBounds(0, kScreenFontLastWord)) {
    status = 10;
    return;
  }

  // Example: 249h is kind 1 (text), style 2, with the position bit and the cells bit set. Kind 0
  // with no other bit is the reset command, handled above.
  const int kind = command & kKindMask;
  const int style = (command >> kStyleShift) & kStyleMask;
  const bool cells = (command & kCells) != 0;
  const bool graphics = kind == kKindGraphics || kind == kKindGraphicsShape;

  if (command & kSensitivity) {
    const Pair p = Unpack(settings[1]);
    if (!Within(p.a, kLowestSensitivity, kHighestSensitivity) || !Within(p.b, kLowestSensitivity, kHighestSensitivity)) {
      status = 3;
      return;
    }
    driver.SetSensitivity(Register(p.a), Register(p.b));
  }

  if (command & kHorizontalLimits) {
    // In cells, columns 1 and 80 (packed as 2080) become 0 and 632 on the text screen, both being
    // cell starts. On a graphics screen they become 0 and 639, so that the last cell is included
    // to its right edge. Kind 0 passes the numbers on without conversion or range check.
    Pair p = Unpack(settings[3]);
    if (kind == kKindText) {
      if (cells) p = {kTextUnitsPerCell * p.a - kTextUnitsPerCell, kTextUnitsPerCell * p.b - kTextUnitsPerCell};
      if (!Within(p.a, 0, kTextLastX) || !Within(p.b, 0, kTextLastX)) {
        status = 4;
        return;
      }
    } else if (graphics) {
      if (cells) p = {kCellWidth * p.a - kCellWidth, kCellWidth * p.b - 1};
      if (!Within(p.a, 0, kGraphicsLastX) || !Within(p.b, 0, kGraphicsLastX)) {
        status = 4;
        return;
      }
    }
    driver.SetHorizontalLimits(Register(p.a), Register(p.b));
  }

  if (command & kVerticalLimits) {
    // Rows 1 and 25 become 0 and 192 in text; rows 1 and 34 become 0 and 475 in graphics, while
    // row 35 would give 489 and is refused.
    Pair p = Unpack(settings[4]);
    if (kind == kKindText) {
      if (cells) p = {kTextUnitsPerCell * p.a - kTextUnitsPerCell, kTextUnitsPerCell * p.b - kTextUnitsPerCell};
      if (!Within(p.a, 0, kTextLastY) || !Within(p.b, 0, kTextLastY)) {
        status = 5;
        return;
      }
    } else if (graphics) {
      if (cells) p = {kCellHeight * p.a - kCellHeight, kCellHeight * p.b - 1};
      if (!Within(p.a, 0, kGraphicsLastY) || !Within(p.b, 0, kGraphicsLastY)) {
        status = 5;
        return;
      }
    }
    driver.SetVerticalLimits(Register(p.a), Register(p.b));
  }

  if (command & kPosition) {
    // A position is one point, so both numbers become the start of their cell, unlike the upper
    // limits: column 10, row 5 gives pixel 72, 56.
    Pair p = Unpack(settings[2]);
    if (kind == kKindText) {
      if (cells) p = {kTextUnitsPerCell * p.a - kTextUnitsPerCell, kTextUnitsPerCell * p.b - kTextUnitsPerCell};
      if (!Within(p.a, 0, kTextLastX) || !Within(p.b, 0, kTextLastY)) {
        status = 6;
        return;
      }
    } else if (graphics) {
      if (cells) p = {kCellWidth * p.a - kCellWidth, kCellHeight * p.b - kCellHeight};
      if (!Within(p.a, 0, kGraphicsLastX) || !Within(p.b, 0, kGraphicsLastY)) {
        status = 6;
        return;
      }
    }
    driver.SetPosition(Register(p.a), Register(p.b));
  }

  std::int16_t hot_x = 0;
  std::int16_t hot_y = 0;
  if (graphics) {
    // Both parts are stored with 16 added, which keeps them from being negative inside the packed
    // number: 32016 is hot spot 0, 0. The range 0..32 therefore stands for -16..16.
    const Pair p = Unpack(settings[5]);
    if (!Within(p.a, 0, kHighestHotSpot) || !Within(p.b, 0, kHighestHotSpot)) {
      status = 7;
      return;
    }
    hot_x = Register(p.a - kHotSpotBias);
    hot_y = Register(p.b - kHotSpotBias);
  }

  // A larger code would carry into the attribute byte of the text mask or index past glyph 255.
  // The kinds that use no character skip this test.
  if ((kind == kKindText || kind == kKindGraphics) && !Within(character, 0, kHighestCharacter)) {
    status = 8;
    return;
  }

  if (kind == kKindText) {
    if (!KnownStyle(style)) {
      status = 9;
      return;
    }
    const TextMasks& masks = kTextStyles[static_cast<std::size_t>(style - 1)];
    const std::uint16_t pointer =
        static_cast<std::uint16_t>(masks.pointer + (masks.with_character ? character : 0));
    driver.SetTextPointer(masks.screen, pointer);
  } else if (kind == kKindGraphics) {
    if (!KnownStyle(style)) {
      status = 9;
      return;
    }
    for (int r = 0; r < kGlyphRows; ++r) {
      // Moves bits 7..0 to bits 11..4: 81h becomes 0810h. Rows 14 and 15 of a 16-row font are not
      // used.
      const std::uint16_t g = static_cast<std::uint16_t>(ScreenGlyphRow(font, character, r) << kGlyphShift);
      GraphicsStyleRow(style, g, shape[kFirstGlyphRow + r], shape[kShapeRows + kFirstGlyphRow + r]);
    }
    // The rows above and below the glyph are transparent: ANDed with ones and XORed with zeros,
    // the screen stays as it is.
    shape[0] = 0xFFFF;
    shape[kShapeRows] = 0;
    shape[kShapeRows - 1] = 0xFFFF;
    shape[2 * kShapeRows - 1] = 0;
    driver.SetGraphicsPointer(hot_x, hot_y, ToDriverShape(shape));
  } else if (kind == kKindGraphicsShape) {
    driver.SetGraphicsPointer(hot_x, hot_y, ToDriverShape(shape));
  }
  status = -1;
}

void ShowMousePointer(Platform& platform, std::int16_t mouse_present) {
  if (mouse_present != 0) platform.mouse->ShowPointer();
}

void HideMousePointer(Platform& platform, std::int16_t mouse_present) {
  if (mouse_present != 0) platform.mouse->HidePointer();
}

}  // namespace pagima
