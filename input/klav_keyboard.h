// KLAV: the timed pause and the keyboard filter that every input read
// passes its samples through.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/context.h"

namespace pagima {

// Bits of the input mode word.
namespace input_mode {
inline constexpr std::int16_t kOrdinaryKey = 1;     // a one-character key is an event
inline constexpr std::int16_t kExtendedKey = 2;     // a two-character key is an event
inline constexpr std::int16_t kLeftDown = 4;        // the left button being down
inline constexpr std::int16_t kRightDown = 8;       // the right button being down
inline constexpr std::int16_t kLeftUp = 16;         // the left button being up
inline constexpr std::int16_t kRightUp = 32;        // the right button being up
inline constexpr std::int16_t kLeftChanged = 64;    // the left button differs from the start
inline constexpr std::int16_t kRightChanged = 128;  // the right button differs from the start
inline constexpr std::int16_t kMoved = 256;         // the position differs from the start
inline constexpr std::int16_t kCells = 512;         // positions in text cells
inline constexpr std::int16_t kUpperCase = 1024;    // Latin letters of one-character keys upper-cased
inline constexpr std::int16_t kEventBits = 511;     // bits 0 to 8
inline constexpr std::int16_t kMouseEventBits = 508;  // bits 2 to 8
}  // namespace input_mode

// The key string of a read that failed: three characters of code 255.
inline constexpr std::string_view kFailedReadKey{"\xFF\xFF\xFF", 3};

// The Cyrillic layout under Scroll Lock: typed character, code-page-866
// character that replaces it.
struct LayoutPair {
  std::uint8_t typed;
  std::uint8_t result;
};
inline constexpr std::array<LayoutPair, 69> LatinToCyrillic{{
    {34, 157},  {35, 58},   {36, 59},   {38, 46},   {39, 237},  {44, 161},  {46, 238},  {58, 134},  {59, 166},
    {60, 129},  {62, 158},  {64, 34},   {65, 148},  {66, 136},  {67, 145},  {68, 130},  {69, 147},  {70, 128},
    {71, 143},  {72, 144},  {73, 152},  {74, 142},  {75, 139},  {76, 132},  {77, 156},  {78, 146},  {79, 153},
    {80, 135},  {81, 137},  {82, 138},  {83, 155},  {84, 133},  {85, 131},  {86, 140},  {87, 150},  {88, 151},
    {89, 141},  {90, 159},  {91, 229},  {93, 234},  {94, 44},   {97, 228},  {98, 168},  {99, 225},  {100, 162},
    {101, 227}, {102, 160}, {103, 175}, {104, 224}, {105, 232}, {106, 174}, {107, 171}, {108, 164}, {109, 236},
    {110, 226}, {111, 233}, {112, 167}, {113, 169}, {114, 170}, {115, 235}, {116, 165}, {117, 163}, {118, 172},
    {119, 230}, {120, 231}, {121, 173}, {122, 239}, {123, 149}, {125, 154},
}};

// Holds everything still until more than `seconds` have passed on the
// time-of-day clock, across midnight as well. Keys and the mouse do not
// end it early.
void PauseSeconds(Platform& platform, const double& seconds);

// Looks at one sample of keyboard and mouse taken by ReadInputEvent:
// applies the Cyrillic layout while Scroll Lock is on and the upper-casing
// of bit 10, then leaves done at -1 when the sample is an event that the
// mode word asks for, or sets it to 0. A sample that is not an event on a
// graphics screen (screenMode negative) lasts 0.1 second; the wait ends
// early when a key arrives, so that typing is answered at once.
void FilterInputEvent(Platform& platform, const std::int16_t& oldButtons, const std::int16_t& oldX,
                      const std::int16_t& oldY, const std::int16_t& buttons, const std::int16_t& mouseY,
                      const std::int16_t& mouseX, const std::int16_t& shiftState, const std::int16_t& callerMode,
                      const std::int16_t& effectiveMode, const std::int16_t& screenMode, std::int16_t& done,
                      std::string& key);

}  // namespace pagima
