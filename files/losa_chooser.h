// LOSA: the file chooser. An editable query line takes a name or a mask;
// the matching files and the subdirectories appear in a multi-page menu, in
// which choosing a directory, "." or ".." walks the tree and choosing a file
// ends the dialogue. The process's current directory never changes: all
// walking happens in the path text.
#pragma once

#include <cstdint>
#include <string>

#include "input/sery_menu.h"
#include "platform/context.h"
#include "screen/font_screen.h"

namespace pagima {

inline constexpr std::size_t kChooserSettings = 23;
inline constexpr std::size_t kChooserOptionsWithColours = 28;

// Statuses of ChooseFile.
namespace chooser_status {
inline constexpr std::int16_t kChosen = -1;        // a name was handed back (see the not-found flag)
inline constexpr std::int16_t kLineEmptied = 0;    // the user confirmed an empty query line
inline constexpr std::int16_t kNoPath = 1;         // the text does not split, or a listing failed
inline constexpr std::int16_t kBadAttributes = 2;  // a volume label, or read-only when refused
inline constexpr std::int16_t kBadName = 3;        // a mask matched nothing, or going up failed
inline constexpr std::int16_t kBadArguments = 4;   // mode 0, or fewer than 23 option characters
inline constexpr std::int16_t kMemoryShort = 5;    // memory short, or the menu failed
}  // namespace chooser_status

// A row on which the chooser writes the host name of the highlighted menu
// entry while its menu is shown, and blanks again when the menu closes (a
// directory's name ends in "/", a name wider than the row loses its
// middle). Row 0: no such row.
struct LongNameRow {
  std::int16_t row = 0;
  std::int16_t column = 1;
  std::size_t width = 0;
  std::int16_t foreground = 0;
  std::int16_t background = 0;
};

// A row on which the chooser says, while its menu is shown, how many
// matching files the menu could not take, and wipes again (in `wipe`) when
// the menu closes. Row 0: no such row.
struct LeftOutRow {
  std::int16_t row = 0;
  std::int16_t column = 1;
  std::int16_t foreground = 0;
  std::int16_t background = 0;
  std::int16_t wipe = 0;
};

// The screen services the chooser's editor and menu draw with.
struct ChooserScreen {
  const ScreenFontState& font;
  std::int16_t mouse_present;
  MenuSaveTables& saves;
  MenuMouseState& mouse;
  LongNameRow long_names{};
  LeftOutRow left_out{};
};

// mode: positive, a file to read; negative, a name to write (0 refused).
// name: in, the query line's initial text; out (status -1), the chosen
// absolute name. options: 23 or more characters, each a signed setting
// (28 characters: the last 5 are the menu's colours); characters 14 and 15
// are the remembered menu positions, written back after a choice.
// backup: write mode only, nonzero saves an existing file as ".bak"
// (cleared when no backup is made). not_found: with status -1, -1 when the
// handed-back name does not exist, otherwise 0.
void ChooseFile(Platform& platform, ChooserScreen& screen, std::int16_t mode, std::string& name,
                std::string& options, std::int16_t& backup, std::int16_t& not_found, std::int16_t& status);

}  // namespace pagima
