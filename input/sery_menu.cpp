/*
 * Runs a boxed pop-up menu on a text or graphics screen: it validates the request, optionally
 * keeps the screen under the box, draws a page of lettered items and waits for keys and mouse
 * until an item is chosen or the menu is cancelled. Each ShowMenu call builds one Menu object,
 * whose Run fixes the geometry before anything is drawn. Loop then reads one event at a time;
 * clicks are turned into the keys they stand for, so HandleKey alone decides on selection and
 * paging, and Finish applies the caller's closing action. The save tables and the mouse state
 * belong to the caller, which lets a later call restore what an earlier one saved.
 */
#include "input/sery_menu.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "input/klav_keyboard.h"
#include "input/kurs_events.h"
#include "platform/devices/keyboard.h"
#include "platform/dos/memory.h"
#include "platform/devices/mouse_driver.h"
#include "platform/devices/sound.h"
#include "platform/devices/video.h"
#include "screen/anvo_text.h"
#include "screen/mous_mouse.h"

namespace pagima {

namespace {

constexpr std::uint32_t kMenuGeneralMemory = 8192;
constexpr std::uint32_t kMenuStringMemory = 1024;
constexpr int kLongestRight = 76;  // left + longest item may not pass this
constexpr int kShortestItem = 2;
constexpr int kColourCount = 5;
constexpr std::array<std::uint8_t, kColourCount> kDefaultColours{3, 4, 10, 1, 14};
constexpr std::uint8_t kFirstColour = 1;
constexpr std::uint8_t kLastColour = 14;
// From left + 1 the box holds a blank, the letter, the cursor cell, the item from left + 4, and a
// last column at left + W that takes paging clicks. A new margin would move the items and the
// paging column, but not the letter and the cursor.
constexpr int kBoxMargin = 4;          // W = longest item + 4
constexpr int kPixelsPerEntry = 4;     // graphics save: four pixels per entry
constexpr int kGraphicsCellUnits = 28;  // save entries per cell: 14 lines of two groups
constexpr int kTextCursorHeight = 8;
constexpr int kGraphicsCursorHeight = 14;
constexpr double kBeepSeconds = 1.0 / 18.2;  // one clock tick

// The read of the main loop: ordinary and extended keys, left and right
// button down, positions in cells, letters upper-cased; mouse moves are
// added for menus of several pages.
constexpr std::int16_t kMenuReadMode = input_mode::kOrdinaryKey | input_mode::kExtendedKey | input_mode::kLeftDown |
                                       input_mode::kRightDown | input_mode::kCells | input_mode::kUpperCase;
// Mouse set-up when the menu opens: cells, both limits, the position,
// pointer style 1; style 6 instead for menus of several pages.
constexpr std::int16_t kOpenMouseCommand = mouse_command::kCells | mouse_command::kVerticalLimits |
                                           mouse_command::kHorizontalLimits | mouse_command::kPosition |
                                           (1 << mouse_command::kStyleShift);
// Added to the style 1 already in the open command, so that the style field becomes 1 + 5 = 6.
constexpr std::int16_t kPagingStyleExtra = (6 - 1) << mouse_command::kStyleShift;
constexpr std::int16_t kBlockStyle = 1;   // a block that inverts the cell
constexpr std::int16_t kPagingStyle = 6;  // the up-and-down arrow
constexpr std::int16_t kUpDownArrow = 18;
// Two numbers share one 32-bit mouse setting as first * 2000 + second, so the second must stay
// below 2000. Column 26 with row 7 gives 52007.
constexpr std::int32_t kPack = 2000;
constexpr std::int32_t kHotSpot = 23 * kPack + 24;

// DrawPage, KeyOfClick and HandleKey share this base, which keeps drawn letters, clicks and typed
// letters in step.
constexpr std::uint8_t kLetterBase = 64;  // row r has the letter 64 + r

// Save entries are signed 16-bit, while packed cells run from 0 to 65535. Character 65 with
// attribute 159 packs to 40769, is stored as -24767, and ToUnsigned brings back 40769.
std::int16_t ToSigned(int value) { return static_cast<std::int16_t>(value >= 32768 ? value - 65536 : value); }
int ToUnsigned(std::int16_t value) { return value < 0 ? value + 65536 : value; }

// One menu from opening to closing. The box covers screen rows top + 1 to top + height and columns
// left + 1 to left + W, counted from 1; item indexes also count from 1, pages from 0. The tables,
// items, colours and callback are held by reference, so they must outlive the object.
class Menu {
 public:
  Menu(Platform& platform, const ScreenFontState& font, std::int16_t mouse_present, MenuSaveTables& saves,
       MenuMouseState& mouse_state, const BoundedArray<std::string>& items, int count, int rows, int top, int left,
       int select_action, int cancel_action, int save_flag, int level, int initial, std::int16_t screen_mode,
       const std::string& colours, const MenuHighlight& highlighted)
      : platform_(platform),
        font_(font),
        mouse_present_(mouse_present),
        saves_(saves),
        mouse_state_(mouse_state),
        items_(items),
        count_(count),
        rows_(rows),
        top_(top),
        left_(left),
        select_action_(select_action),
        cancel_action_(cancel_action),
        save_flag_(save_flag),
        level_(level),
        initial_(initial),
        screen_mode_(screen_mode),
        colours_(colours),
        highlighted_(highlighted) {}

  // Returns a chosen item index, the cancelled code, or an error from Check. Memory and arguments
  // are tested first, so a refused call leaves screen, tables and mouse untouched.
  std::int16_t Run() {
    if (!HasFreeMemory(platform_.memory, kMenuGeneralMemory, kMenuStringMemory)) {
      return menu_result::kGaveUp;
    }
    if (const std::int16_t error = Check(); error != 0) return error;

    // Pages count from 0: 10 items in 4 rows give 9 / 4 = 2, so pages 0 to 2. A menu that fits one
    // page shrinks to its item count, and 3 items in 5 rows make a box 3 high.
    last_page_ = (count_ - 1) / rows_;
    height_ = last_page_ > 0 ? rows_ : count_;
    unit_ = text_screen() ? mouse_command::kKindText : mouse_command::kKindGraphics;

    // An initial item of 0 opens no menu: only the cancel action is carried out. With the restore
    // action this puts back the screen that an earlier call saved at this level.
    if (initial_ == 0) {
      Finish(cancel_action_, menu_result::kCancelled);
      return menu_result::kCancelled;
    }
    // Has to come before DrawPage, or the box itself would be saved instead of what lies under it.
    if (save_flag_ != 0) Save();

    // With 4 rows, item 7 is on page 6 / 4 = 1 at row 7 % 4 = 3. Item 8 leaves remainder 0 and
    // means the last row, which is known only once DrawPage has set items_on_page_.
    page_ = (initial_ - 1) / height_;
    DrawPage();
    row_ = initial_ % height_;
    if (row_ == 0) row_ = items_on_page_;

    const auto open = static_cast<std::int16_t>(kOpenMouseCommand + unit_ + (last_page_ > 0 ? kPagingStyleExtra : 0));
    if (!SetMouse(open)) return menu_result::kGaveUp;
    platform_.keyboard->Flush();

    return Loop();
  }

 private:
  bool text_screen() const { return screen_mode_ >= 0; }
  int box_width() const { return longest_ + kBoxMargin; }
  // The rightmost column of the box: left 10 and a longest item of 12 give W = 16 and column 26.
  int paging_column() const { return left_ + box_width(); }

  // The checks, in order; 0 when all pass.
  std::int16_t Check() {
    const MenuSaveTables& t = saves_;
    const int last_level = kMenuLevels - 1;
    // Later code indexes the per-level tables with level_ and adds offsets to the bases without
    // further checks, so the bounds are settled here.
    if (!t.MenuTextSaved.HasBounds(0, last_level) || !t.MenuGraphicsSaved.HasBounds(0, last_level) ||
        !t.MenuTextBase.HasBounds(0, last_level) || !t.MenuGraphicsBase.HasBounds(0, last_level) ||
        t.MenuTextSave.Lower() != 0 || t.MenuGraphicsSave.Lower() != 0) {
      return menu_result::kTablesOutOfBounds;
    }
    if (cancel_action_ == 0) return menu_result::kNoCancelAction;
    // The item count and array bounds must hold before the loop below reads items 1 to count.
    if (count_ < 1 || items_.Lower() > 1 || items_.Upper() < count_) return menu_result::kNoItems;
    if (initial_ < 0 || initial_ > count_) return menu_result::kInitialOutOfRange;
    // The limit uses the requested rows, even when fewer items would make the box lower. Only the
    // text screen has its bottom edge checked.
    if (rows_ < 1 || top_ < 0 || (text_screen() && top_ + rows_ > kTextRows)) return menu_result::kRowsOrTop;
    longest_ = 0;
    for (int i = 1; i <= count_; ++i) longest_ = std::max(longest_, static_cast<int>(items_[i].size()));
    if (left_ < 0 || left_ + longest_ > kLongestRight || longest_ < kShortestItem) return menu_result::kLeftOrItemLength;
    if (screen_mode_ < -9 || screen_mode_ > 3) return menu_result::kScreenMode;
    if (colours_.empty()) {
      colour_ = kDefaultColours;
    } else {
      if (colours_.size() != kColourCount) return menu_result::kColours;
      for (int i = 0; i < kColourCount; ++i) {
        const auto code = static_cast<std::uint8_t>(colours_[static_cast<std::size_t>(i)]);
        if (code < kFirstColour || code > kLastColour) return menu_result::kColours;
        colour_[static_cast<std::size_t>(i)] = code;
      }
    }
    // The level matters only when the screen is saved or restored; otherwise it may hold any value
    // and the tables are not consulted.
    const bool restores = select_action_ == menu_action::kRestore || cancel_action_ == menu_action::kRestore;
    if (save_flag_ == 0 && !restores) return 0;
    if (level_ < 0 || level_ > last_level) return menu_result::kLevel;
    const std::int16_t saved = text_screen() ? t.MenuTextSaved[level_] : t.MenuGraphicsSaved[level_];
    const int base = text_screen() ? t.MenuTextBase[level_] : t.MenuGraphicsBase[level_];
    const int capacity = text_screen() ? t.MenuTextSave.Upper() : t.MenuGraphicsSave.Upper();
    // Counts the requested rows, which is at least what Save uses. A box 16 wide with 5 rows needs
    // 80 text entries, or 80 * 28 = 2240 graphics entries.
    const int needed = box_width() * rows_ * (text_screen() ? 1 : kGraphicsCellUnits);
    if (restores && save_flag_ == 0 && saved == 0) return menu_result::kNothingSaved;
    // A base below 0 could only come from a damaged table; it is refused
    // like a full one rather than written outside the table.
    if (base < 0 || capacity - base < needed) return menu_result::kNoRoom;
    // A level still marked as saved holds a screen waiting to be restored; saving again would
    // overwrite it.
    if (save_flag_ != 0 && saved != 0) return menu_result::kLevelSaved;
    return 0;
  }

  // Colours are numbered from 1: 1 is the box background, 2 the cursor and the background of a
  // marked item, 3 the items, 4 the letters, 5 the text of a marked item.
  std::uint8_t colour(int number) const { return colour_[static_cast<std::size_t>(number - 1)]; }

  void Write(const std::string& text, int row, int column, int foreground, int background) {
    std::int16_t status = 0;
    WriteText(platform_, font_, text, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column),
              static_cast<std::int16_t>(foreground), static_cast<std::int16_t>(background), screen_mode_, status);
  }

  // Blanks every row of the box in the given colours.
  void BlankBox(int foreground, int background) {
    const std::string blanks(static_cast<std::size_t>(box_width()), ' ');
    for (int r = 1; r <= height_; ++r) Write(blanks, top_ + r, left_ + 1, foreground, background);
  }

  // Copies the area under the box into the tables at this level's base, marks the level as saved
  // and sets the next level's base just behind the data, so nested menus stack without
  // overlapping.
  void Save() {
    Video& video = *platform_.video;
    const int w = box_width();
    if (text_screen()) {
      const int base = saves_.MenuTextBase[level_];
      for (int r = 1; r <= height_; ++r) {
        for (int c = 1; c <= w; ++c) {
          // Cell reads count rows and columns from 0, unlike Write, hence the - 1 on both.
          const TextCell cell = video.ReadCell(screen_mode_, top_ + r - 1, left_ + c - 1);
          // Text entries start at base + 1, graphics entries at base + 0; Restore has to use the
          // same offsets.
          saves_.MenuTextSave[base + (r - 1) * w + c] = ToSigned(cell.character + 256 * cell.attribute);
        }
      }
      saves_.MenuTextSaved[level_] = -1;
      // Base 0 with a box of 16 by 5 puts the next base at 80, so the next level begins at entry
      // 81. The last level has no successor to set.
      if (level_ < kMenuLevels - 1) saves_.MenuTextBase[level_ + 1] = static_cast<std::int16_t>(base + w * height_);
      return;
    }
    const int base = saves_.MenuGraphicsBase[level_];
    const int groups = w * kCellWidth / kPixelsPerEntry;
    for (int y = 0; y < kCellHeight * height_; ++y) {
      for (int g = 0; g < groups; ++g) {
        int value = 0;
        // Runs from the rightmost pixel to the leftmost, so the leftmost ends in the low four
        // bits. Pixels 1, 2, 3, 4 pack to 4 * 4096 + 3 * 256 + 2 * 16 + 1 = 17185.
        for (int p = kPixelsPerEntry - 1; p >= 0; --p) {
          value = value * 16 + (video.GetPixel(kCellWidth * left_ + kPixelsPerEntry * g + p, kCellHeight * top_ + y) & 15);
        }
        saves_.MenuGraphicsSave[base + groups * y + g] = ToSigned(value);
      }
    }
    saves_.MenuGraphicsSaved[level_] = -1;
    if (level_ < kMenuLevels - 1) {
      saves_.MenuGraphicsBase[level_ + 1] = static_cast<std::int16_t>(base + groups * kCellHeight * height_);
    }
  }

  // Writes the saved area back and frees the level. Entries carry no position or size, so left,
  // top, item width and height must match those in force when the level was saved.
  void Restore() {
    Video& video = *platform_.video;
    const int w = box_width();
    if (text_screen()) {
      const int base = saves_.MenuTextBase[level_];
      for (int r = 1; r <= height_; ++r) {
        for (int c = 1; c <= w; ++c) {
          const int value = ToUnsigned(saves_.MenuTextSave[base + (r - 1) * w + c]);
          video.WriteCell(screen_mode_, top_ + r - 1, left_ + c - 1,
                          {static_cast<std::uint8_t>(value % 256), static_cast<std::uint8_t>(value / 256)});
        }
      }
      saves_.MenuTextSaved[level_] = 0;
      return;
    }
    const int base = saves_.MenuGraphicsBase[level_];
    const int groups = w * kCellWidth / kPixelsPerEntry;
    for (int y = 0; y < kCellHeight * height_; ++y) {
      for (int g = 0; g < groups; ++g) {
        int value = ToUnsigned(saves_.MenuGraphicsSave[base + groups * y + g]);
        // Takes the low four bits first, the reverse of the packing in Save: 17185 yields 1, 2, 3,
        // 4 from left to right.
        for (int p = 0; p < kPixelsPerEntry; ++p) {
          video.SetPixel(kCellWidth * left_ + kPixelsPerEntry * g + p, kCellHeight * top_ + y,
                         static_cast<std::uint8_t>(value % 16));
          value /= 16;
        }
      }
    }
    saves_.MenuGraphicsSaved[level_] = 0;
  }

  // Draws the current page; a page outside 0..lastPage is pulled back and
  // nothing is drawn.
  void DrawPage() {
    // Paging past either end leaves the page on screen valid, so first_index_ and items_on_page_
    // keep their values too.
    if (page_ < 0) {
      page_ = 0;
      return;
    }
    if (page_ > last_page_) {
      page_ = last_page_;
      return;
    }
    // With 10 items and height 4, page 2 starts after item 8 and shows 10 - 8 = 2 items.
    first_index_ = page_ * height_;
    items_on_page_ = page_ == last_page_ ? count_ - first_index_ : height_;
    // Clears the full height, so that a short last page leaves no items of the previous page below
    // it.
    BlankBox(colour(2), colour(1));
    for (int r = 1; r <= items_on_page_; ++r) {
      Write(items_[first_index_ + r], top_ + r, left_ + kBoxMargin, colour(3), colour(1));
    }
    for (int r = 1; r <= items_on_page_; ++r) {
      const std::string letter{' ', static_cast<char>(kLetterBase + r)};
      Write(letter, top_ + r, left_ + 1, colour(4), colour(1));
    }
  }

  // Confines, places and shapes the pointer. Fails only when a mouse is
  // there and would not take the settings; without one the menu works by
  // keyboard alone.
  bool SetMouse(std::int16_t command) {
    MouseSettings settings = MakeMouseSettings();
    PointerShape shape = MakePointerShape();
    settings[1] = 0;
    // The start position is the paging column on the current row; the next two settings are the
    // column limits and the row limits. Loop reuses this method with a command that lacks the
    // position and limit bits and asks only for a pointer style.
    settings[2] = (left_ + box_width()) * kPack + (top_ + row_);
    settings[3] = (left_ + 5) * kPack + (left_ + box_width());
    settings[4] = (top_ + 1) * kPack + (top_ + height_);
    settings[5] = kHotSpot;
    std::int16_t status = 0;
    const std::int16_t settings_count = 5;
    const std::int16_t shape_count = 31;
    SetupMouse(platform_, font_, mouse_present_, settings, settings_count, shape, shape_count, command, kUpDownArrow,
               status);
    return mouse_present_ == 0 || status == -1;
  }

  void Beep() { platform_.sound->Tone(kMenuBeepHz, kBeepSeconds); }

  // Carries out the closing action for a choice or a cancel. The result matters only to the mark
  // action, which needs it as an item index.
  void Finish(int action, int result) {
    switch (action) {
      case menu_action::kRestore:
        Restore();
        break;
      case menu_action::kMark: {
        const int index = result;
        // Turns the index back into a row of the shown page: item 7 with first_index_ 4 and top 4
        // lies on screen row 7.
        Write(items_[index], top_ + index - first_index_, left_ + kBoxMargin, colour(5), colour(2));
        break;
      }
      case menu_action::kClear:
        // A graphics screen takes no background colour: it is cleared to black.
        platform_.video->ClearScreen(colour::kLightGrey, text_screen() ? colour::kDarkGrey : colour::kBlack);
        break;
      default:
        BlankBox(0, 0);
        break;
    }
  }

  // Reads events until a key ends the menu, the mouse refuses its settings or reads keep failing.
  // Each pass first repairs the row that HandleKey may have moved out of range.
  std::int16_t Loop() {
    int failed_reads = 0;
    for (;;) {
      int style = kBlockStyle;
      // Up from the first item arrives as row 0 and wraps to the last; Down from the last wraps to
      // 1. A row too large for a shorter page also becomes 1.
      if (row_ < 1) row_ = items_on_page_;
      if (row_ > items_on_page_) row_ = 1;
      // Tells the callback only when the index changes. reported_ starts at 0, which no item has,
      // so the opening item is reported as well.
      if (highlighted_ && first_index_ + row_ != reported_) {
        reported_ = first_index_ + row_;
        highlighted_(static_cast<std::int16_t>(reported_));
      }

      std::string key;
      // Fresh copies on each pass, because the read may write a clamped position back into them.
      std::int16_t cursor_row = static_cast<std::int16_t>(top_ + row_);
      std::int16_t cursor_column = static_cast<std::int16_t>(left_ + 3);
      // Moves matter only with several pages, where the pointer changes shape over the paging
      // column.
      const auto mode = static_cast<std::int16_t>(kMenuReadMode + (last_page_ > 0 ? input_mode::kMoved : 0));
      ReadInputEvent(platform_, mouse_present_, cursor_row, cursor_column,
                     static_cast<std::int16_t>(text_screen() ? kTextCursorHeight : kGraphicsCursorHeight), mode,
                     mouse_state_.buttons, mouse_state_.row, mouse_state_.column, colour(2), screen_mode_, key);

      if (key.size() == kFailedReadKey.size()) {
        // A read that fails is a key without meaning; one that fails every
        // time would make the menu beep for ever.
        if (++failed_reads >= kMenuFailedReadLimit) {
          // The cancel action still runs, so the box is closed as the caller asked, although the
          // result says that the menu gave up.
          Finish(cancel_action_, menu_result::kCancelled);
          return menu_result::kGaveUp;
        }
        Beep();
        continue;
      }
      // Only failures in a row count towards the limit.
      failed_reads = 0;

      const int pressed = mouse_state_.buttons & (mouse_button::kLeft | mouse_button::kRight);
      // Neither key nor button means that the mouse moved: the pointer takes the arrow over the
      // paging column and the block elsewhere.
      if (key.empty() && pressed == 0) {
        if (mouse_state_.column == paging_column()) style = kPagingStyle;
        const auto command = static_cast<std::int16_t>(mouse_command::kCells + (style << mouse_command::kStyleShift) + unit_);
        if (!SetMouse(command)) return menu_result::kGaveUp;
        continue;
      }
      if (pressed != 0) {
        // A button comes before a key of the same sample: its release is
        // waited for, so that it cannot read as a new click in the next
        // menu, and the place of the press decides.
        key = KeyOfClick(pressed);
        if (key.empty()) continue;
      }
      int result = 0;
      if (HandleKey(key, result)) {
        // Item indexes start at 1, so a result of 1 or more runs the select action and the
        // cancelled code the cancel action.
        Finish(result >= 1 ? select_action_ : cancel_action_, result);
        return static_cast<std::int16_t>(result);
      }
    }
  }

  // Waits for the button to be released; the place of the press decides
  // which key it stands for (empty: ignored).
  std::string KeyOfClick(int pressed) {
    std::string release;
    std::int16_t cursor_row = static_cast<std::int16_t>(top_ + row_);
    std::int16_t cursor_column = static_cast<std::int16_t>(left_ + 3);
    // The release is read into locals, so mouse_state_ still holds the place of the press for the
    // tests below.
    std::int16_t buttons = 0, mouse_row = 0, mouse_column = 0;
    // Multiplying turns the pressed button bits into the matching release events, which relies on
    // both sets of bits having the same order.
    const auto mode = static_cast<std::int16_t>(input_mode::kLeftUp * pressed);
    ReadInputEvent(platform_, mouse_present_, cursor_row, cursor_column, 0, mode, buttons, mouse_row, mouse_column,
                   colour(2), screen_mode_, release);

    const bool in_paging_column = mouse_state_.column == paging_column();
    if (pressed == mouse_button::kLeft) {
      if (in_paging_column) return {'\0', static_cast<char>(key_code::kPgUp)};
      // A click on an item becomes its letter: row 7 with top 4 gives 64 + 3 = 67, the letter C.
      // Rows left blank on a short page yield an empty key.
      if (mouse_state_.row <= top_ + items_on_page_) {
        return std::string(1, static_cast<char>(kLetterBase + mouse_state_.row - top_));
      }
      return {};
    }
    if (pressed == mouse_button::kRight) {
      if (in_paging_column) return {'\0', static_cast<char>(key_code::kPgDn)};
      return std::string(1, static_cast<char>(key_char::kEsc));
    }
    // Reached when both buttons are down together, which stands for no key.
    return {};
  }

  // true when the key ends the menu with `result`.
  bool HandleKey(const std::string& key, int& result) {
    if (key.size() == 1) {
      const auto code = static_cast<std::uint8_t>(key[0]);
      // Only letters of rows in use are accepted. On a page that starts after item 4, C gives 4 +
      // 3 = 7.
      if (code > kLetterBase && code <= kLetterBase + items_on_page_) {
        result = first_index_ + (code - kLetterBase);
        return true;
      }
      if (code == key_char::kEnter) {
        result = first_index_ + row_;
        return true;
      }
      if (code == key_char::kEsc) {
        result = menu_result::kCancelled;
        return true;
      }
      Beep();
      return false;
    }
    switch (static_cast<std::uint8_t>(key[1])) {
      // The row may leave its range here; Loop wraps it before it is used again.
      case key_code::kUp:
        --row_;
        break;
      case key_code::kDown:
        ++row_;
        break;
      case key_code::kPgUp:
        // On the first page no redraw follows, so PgUp simply moves to the first item.
        row_ = 1;
        --page_;
        DrawPage();
        break;
      case key_code::kPgDn:
        // Uses the count of the page being left, so PgDn on the last page goes to its last item.
        // Going from a page of 4 to one of 2 leaves row 4, which Loop turns into 1.
        row_ = items_on_page_;
        ++page_;
        DrawPage();
        break;
      default:
        Beep();
        break;
    }
    return false;
  }

  Platform& platform_;
  const ScreenFontState& font_;
  std::int16_t mouse_present_;
  MenuSaveTables& saves_;
  MenuMouseState& mouse_state_;
  const BoundedArray<std::string>& items_;
  int count_, rows_, top_, left_;
  int select_action_, cancel_action_, save_flag_, level_, initial_;
  std::int16_t screen_mode_;
  const std::string& colours_;
  const MenuHighlight& highlighted_;
  int reported_ = 0;  // the highlighted index last told

  std::array<std::uint8_t, kColourCount> colour_ = kDefaultColours;
  // Set by Check and the basis of box_width(), so no box geometry is valid before Check has
  // passed.
  int longest_ = 0;
  int last_page_ = 0;
  int height_ = 0;
  int unit_ = 0;
  int page_ = 0;
  // The number of items before the shown page; adding a row from 1 gives the item index. DrawPage
  // updates it together with items_on_page_.
  int first_index_ = 0;
  int items_on_page_ = 0;
  int row_ = 0;
};

}  // namespace

// The Menu lives for this call only; what carries over to the next call is in saves and
// mouse_state.
void ShowMenu(Platform& platform, const ScreenFontState& font, std::int16_t mouse_present, MenuSaveTables& saves,
              MenuMouseState& mouse_state, const BoundedArray<std::string>& items, std::int16_t count,
              std::int16_t rows, std::int16_t top, std::int16_t left, std::int16_t select_action,
              std::int16_t cancel_action, std::int16_t save_flag, std::int16_t level, std::int16_t initial,
              std::int16_t screen_mode, const std::string& colours, std::int16_t& result,
              const MenuHighlight& highlighted) {
  Menu menu(platform, font, mouse_present, saves, mouse_state, items, count, rows, top, left, select_action,
            cancel_action, save_flag, level, initial, screen_mode, colours, highlighted);
  result = menu.Run();
}

}  // namespace pagima
