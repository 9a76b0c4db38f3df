// SERY: the multi-page menu. Shows items in a box, lets the user pick one
// with the arrow keys and Enter, a row letter or the mouse, and turns pages
// with PgUp/PgDn or clicks in the box's right-most column. Before drawing it
// can save the screen area under the box at a nesting level, and after the
// choice put it back, blank the box, mark the chosen item or clear the
// screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/bounded_array.h"
#include "platform/context.h"
#include "screen/font_screen.h"

namespace pagima {

inline constexpr int kMenuLevels = 10;  // nesting levels 0..9
inline constexpr int kMenuTextSaveCapacity = 40;
inline constexpr int kMenuGraphicsSaveCapacity = 3200;

// The shared save tables, created at start-up. Text cells are saved as
// character + 256 x attribute, graphics pixels four to an entry (leftmost
// in the lowest four bits), both as signed 16-bit values. Per level the
// saved flags are -1 while an area is held there; the text base is the
// index after which the level's cells begin, the graphics base the index
// at which its pixels begin.
struct MenuSaveTables {
  BoundedArray<std::int16_t> MenuTextSave{0, kMenuTextSaveCapacity};
  BoundedArray<std::int16_t> MenuGraphicsSave{0, kMenuGraphicsSaveCapacity};
  BoundedArray<std::int16_t> MenuTextSaved{0, kMenuLevels - 1};
  BoundedArray<std::int16_t> MenuGraphicsSaved{0, kMenuLevels - 1};
  BoundedArray<std::int16_t> MenuTextBase{0, kMenuLevels - 1};
  BoundedArray<std::int16_t> MenuGraphicsBase{0, kMenuLevels - 1};
};

// What the menu keeps between calls: the button word and mouse position of
// its last read, the start state of the next one.
struct MenuMouseState {
  std::int16_t buttons = 0;
  std::int16_t row = 0;
  std::int16_t column = 0;
};

// Finishing actions (select_action after a choice, cancel_action after a
// cancel).
namespace menu_action {
inline constexpr std::int16_t kMark = 0;      // write the chosen item again in colour 5 on colour 2
inline constexpr std::int16_t kRestore = 1;   // put back the area saved at the level
inline constexpr std::int16_t kClear = -1;    // clear the screen (grey on dark grey on the text screen)
inline constexpr std::int16_t kBlank = 2;     // any other value: blank the box
}  // namespace menu_action

// What the menu gives back besides the index of a chosen item (1 or more):
// a cancel, or the refusal of its first failing check.
namespace menu_result {
inline constexpr std::int16_t kCancelled = 0;
inline constexpr std::int16_t kNoCancelAction = -1;         // cancel_action is 0
inline constexpr std::int16_t kNoItems = -2;                // count below 1, or beyond the items given
inline constexpr std::int16_t kInitialOutOfRange = -3;
inline constexpr std::int16_t kRowsOrTop = -4;              // no rows, or they leave the text screen
inline constexpr std::int16_t kLeftOrItemLength = -5;       // the box leaves the screen, or items are too short
inline constexpr std::int16_t kScreenMode = -6;
inline constexpr std::int16_t kColours = -7;
inline constexpr std::int16_t kLevel = -8;                  // outside 0..9 where a save or restore is asked
inline constexpr std::int16_t kNothingSaved = -9;           // a restore where the level holds nothing
inline constexpr std::int16_t kNoRoom = -10;                // the save table has no room left for the box
inline constexpr std::int16_t kLevelSaved = -11;            // a save where the level holds an area
inline constexpr std::int16_t kTablesOutOfBounds = -12;     // the save tables do not have their bounds
// Memory short, the mouse could not be set up, or 100 reads in a row
// failed (then cancel_action is still carried out).
inline constexpr std::int16_t kGaveUp = -100;
}  // namespace menu_result

// The menu's error beep and how many failed reads in a row make it give up.
inline constexpr int kMenuBeepHz = 999;
inline constexpr int kMenuFailedReadLimit = 100;

// items[1..count] are the menu items. The box starts at column left + 1;
// item row r of a page is on screen row top + r. initial: the item the menu
// opens on; 0 only carries out cancel_action. screen_mode: text page 0..3 or
// graphics cell grid -1..-9. colours: empty, or five codes 1..14.
// result: the chosen index, or one of menu_result above.
//
// highlighted, when given, is told the index of the highlighted item each
// time the highlight moves to another item (and once when the menu opens).
using MenuHighlight = std::function<void(std::int16_t index)>;
void ShowMenu(Platform& platform, const ScreenFontState& font, std::int16_t mouse_present, MenuSaveTables& saves,
              MenuMouseState& mouse_state, const BoundedArray<std::string>& items, std::int16_t count,
              std::int16_t rows, std::int16_t top, std::int16_t left, std::int16_t select_action,
              std::int16_t cancel_action, std::int16_t save_flag, std::int16_t level, std::int16_t initial,
              std::int16_t screen_mode, const std::string& colours, std::int16_t& result,
              const MenuHighlight& highlighted = {});

}  // namespace pagima
