#include "input/poin_editor.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "input/klav_keyboard.h"
#include "input/kurs_events.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/sound.h"
#include "screen/anvo_text.h"

namespace pagima {

namespace {

constexpr int kInsertCursor = 2;     // lines of the cursor in insert mode
constexpr int kOverwriteCursor = 4;  // and in overwrite mode
constexpr int kNoEcho = 16;          // foreground bit: typing is not shown
constexpr double kBeepSeconds = 1.0 / 18.2;
// Ordinary and extended keys, positions in cells; no mouse events and no
// upper-casing.
constexpr std::int16_t kEditorReadMode = input_mode::kOrdinaryKey | input_mode::kExtendedKey | input_mode::kCells;
constexpr std::int16_t kNoMouse = 0;

class Editor {
 public:
  Editor(Platform& platform, const ScreenFontState& font, std::string& text, int row, int column, int width,
         int foreground, int background, std::int16_t screen_mode)
      : platform_(platform),
        font_(font),
        text_(text),
        row_(row),
        column_(column),
        width_(width),
        colour_(foreground % 16),
        echo_((foreground & kNoEcho) == 0),
        background_(background),
        screen_mode_(screen_mode) {}

  std::int16_t Run(bool keep_text) {
    ClearField();
    if (!keep_text) text_.clear();
    Write(text_, 0);
    pos_ = Length();
    platform_.keyboard->Flush();

    int failed_reads = 0;
    for (;;) {
      const int height = Inserting() ? kInsertCursor : kOverwriteCursor;
      pos_ = std::clamp(pos_, 0, Length());
      std::string key;
      std::int16_t cursor_row = static_cast<std::int16_t>(row_);
      std::int16_t cursor_column = static_cast<std::int16_t>(column_ + pos_);
      std::int16_t buttons = 0, mouse_row = 0, mouse_column = 0;
      ReadInputEvent(platform_, kNoMouse, cursor_row, cursor_column, static_cast<std::int16_t>(height),
                     kEditorReadMode, buttons, mouse_row, mouse_column, static_cast<std::int16_t>(colour_),
                     screen_mode_, key);
      if (key.size() == kFailedReadKey.size()) {
        // A failed read is a key without meaning; one that fails every
        // time would make the editor beep for ever.
        if (++failed_reads >= kEditorFailedReadLimit) return 2;
        Beep();
        continue;
      }
      failed_reads = 0;
      if (key.empty()) continue;
      const auto code = static_cast<std::uint8_t>(key.back());
      if (key.size() == 1) {
        if (code == key_char::kEnter) return -1;
        if (code == key_char::kCtrlEnter) return -2;
        Ordinary(code);
      } else {
        Extended(code);
      }
    }
  }

 private:
  int Length() const { return static_cast<int>(text_.size()); }
  bool Inserting() { return (platform_.keyboard->ShiftState() & shift_flag::kInsert) != 0; }
  void Beep() { platform_.sound->Tone(kEditorBeepHz, kBeepSeconds); }

  void Write(const std::string& text, int offset) {
    std::int16_t status = 0;
    WriteText(platform_, font_, text, static_cast<std::int16_t>(row_), static_cast<std::int16_t>(column_ + offset),
              static_cast<std::int16_t>(colour_), static_cast<std::int16_t>(background_), screen_mode_, status);
  }

  void ClearField() { Write(std::string(static_cast<std::size_t>(width_), ' '), 0); }

  void Ordinary(std::uint8_t code) {
    switch (code) {
      case key_char::kEsc:
        ClearField();
        text_.clear();
        return;
      case key_char::kBackspace:
        if (pos_ < 1) {
          Beep();
          return;
        }
        --pos_;
        DeleteAtCursor();
        return;
      default:
        Type(static_cast<char>(code));
        return;
    }
  }

  void Type(char character) {
    if (pos_ >= width_) {
      Beep();
      return;
    }
    const auto at = static_cast<std::size_t>(pos_);
    if (Inserting()) {
      // The rest of the line moves right; a character pushed past the
      // field's end is lost.
      text_.insert(at, 1, character);
      if (Length() > width_) text_.pop_back();
      if (echo_) Write(text_.substr(at), pos_);
      ++pos_;
      return;
    }
    if (at == text_.size()) {
      text_.push_back(character);
    } else {
      text_[at] = character;
    }
    ++pos_;
    if (echo_) Write(std::string(1, character), pos_ - 1);
  }

  void Extended(std::uint8_t code) {
    switch (code) {
      case key_code::kLeft:
        --pos_;
        break;
      case key_code::kRight:
        ++pos_;
        break;
      case key_code::kHome:
        pos_ = 0;
        break;
      case key_code::kEnd:
        pos_ = Length();
        break;
      case key_code::kIns:
        break;  // the keyboard has flipped its Insert state already
      case key_code::kDel:
        DeleteAtCursor();
        break;
      default:
        Beep();
        break;
    }
  }

  // In insert mode the character under the cursor goes and the rest of the
  // line moves left; in overwrite mode nothing is deleted.
  void DeleteAtCursor() {
    if (!Inserting()) return;
    const auto at = static_cast<std::size_t>(pos_);
    if (at < text_.size()) text_.erase(at, 1);
    // The moved rest of the line, and a blank over its old last cell.
    if (echo_) Write(text_.substr(at) + ' ', pos_);
  }

  Platform& platform_;
  const ScreenFontState& font_;
  std::string& text_;
  int row_;
  int column_;
  int width_;
  int colour_;
  bool echo_;
  int background_;
  std::int16_t screen_mode_;
  int pos_ = 0;
};

}  // namespace

void EditLine(Platform& platform, const ScreenFontState& font, std::string& text, std::int16_t row,
              std::int16_t column, std::int16_t maxLength, std::int16_t foreground, std::int16_t background,
              std::int16_t screenMode, std::int16_t& result) {
  result = 0;
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    result = 1;
    return;
  }
  if (screenMode > 3 || screenMode < -9) {
    result = 2;
    return;
  }
  const int width = std::abs(static_cast<int>(maxLength));
  if (maxLength == 0 || (maxLength < 0 && static_cast<int>(text.size()) > width)) {
    result = 3;
    return;
  }
  Editor editor(platform, font, text, row, column, width, foreground, background, screenMode);
  result = editor.Run(maxLength < 0);
}

}  // namespace pagima
