#include "app/dialogue_screens.h"

#include <cstdlib>

#include <algorithm>
#include <array>
#include <string>

#include "app/fatal_error.h"
#include "input/klav_keyboard.h"
#include "platform/cp866_literal.h"
#include "platform/devices/sound.h"
#include "platform/devices/video.h"
#include "screen/anvo_text.h"
#include "screen/font_screen.h"

#include "data/kHelpTextText.inc"

namespace pagima {

namespace {

constexpr std::int16_t kCellGrid = text_mode::kCellGrid;
constexpr double kMessageSeconds = 2.0;

// --- The help text, turned into CP866 while compiling ---

constexpr std::size_t kHelpLineMost = 80;
constexpr char kNoteMark = '#';
constexpr char32_t kPagingArrow = U'↨';  // written for the character of code 23
constexpr std::uint8_t kPagingArrowCode = 23;

struct HelpTable {
  std::array<std::array<char, kHelpLineMost>, kHelpLineCount> text{};
  std::array<std::size_t, kHelpLineCount> size{};
  int lines = 0;
};

// Reached only while compiling a help text that breaks its rules.
inline void HelpTextHasACharacterOutsideCp866() {}
inline void HelpTextHasMoreThan24Lines() {}
inline void HelpTextLineIsWiderThan80() {}

consteval HelpTable ParseHelpText() {
  HelpTable table;
  const std::string_view text(kHelpTextText, sizeof kHelpTextText - 1);
  std::size_t start = 0;
  while (start < text.size()) {
    // A plain loop: the library's find is not usable on this array while
    // compiling.
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n') ++end;
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line[0] == kNoteMark) continue;
    if (table.lines == kHelpLineCount) HelpTextHasMoreThan24Lines();
    auto& out = table.text[static_cast<std::size_t>(table.lines)];
    std::size_t& size = table.size[static_cast<std::size_t>(table.lines)];
    for (std::size_t pos = 0; pos < line.size();) {
      const auto code_point = cp866_detail::DecodeUtf8(line, pos);
      std::optional<std::uint8_t> byte;
      if (code_point == kPagingArrow) {
        byte = kPagingArrowCode;
      } else if (code_point) {
        byte = CodePointToCp866(*code_point);
      }
      if (!byte) HelpTextHasACharacterOutsideCp866();
      if (size == kHelpLineMost) HelpTextLineIsWiderThan80();
      out[size++] = static_cast<char>(*byte);
    }
    ++table.lines;
  }
  return table;
}

constexpr HelpTable kHelp = ParseHelpText();
static_assert(kHelp.lines == kHelpLineCount, "data/help_text.txt must hold 24 lines");

// --- The title screen ---

constexpr int kTitleColumns = 40;
constexpr std::int16_t kTitleForeground = 1;   // blue
constexpr std::int16_t kTitleBackground = 14;  // yellow
constexpr std::int16_t kEmblemTop = 6;
constexpr std::int16_t kEmblemColumn = 16;
constexpr int kTitleRight = 319;
constexpr int kTitleBottom = 199;
constexpr double kTitleSeconds = 2.0;

constexpr std::string_view kTitleLines[] = {
    " `PAGIMA.EXE` "_cp866,
    " Преобразование текстового файла "_cp866,
    " в формате `txt` в изображение `pcx` "_cp866,
    " Разработал коллектив PAGIMA "_cp866,
    " Линукс, " PAGIMA_RELEASE_DATE ", 02:00:00 "_cp866,
};

// Nested frames closing in on a crossing: a sheet of text seen edge on,
// page behind page, down to the one cell every byte becomes.
constexpr std::string_view kEmblem[kEmblemRows] = {
    "╔═══════╗"_cp866, "║╔═════╗║"_cp866, "║║╔═══╗║║"_cp866, "║║║╔═╗║║║"_cp866, "║║║║╬║║║║"_cp866,
    "║║║╚═╝║║║"_cp866, "║║╚═══╝║║"_cp866, "║╚═════╝║"_cp866, "╚═══════╝"_cp866,
};

// --- The help panel and the message row ---

constexpr int kHelpFrameLeft = 3;
constexpr int kHelpFrameTop = 133;
constexpr int kHelpFrameRight = 635;
constexpr int kHelpFrameBottom = 478;
constexpr std::uint8_t kHelpColour = 11;  // light cyan
constexpr std::int16_t kHelpBackground = 0;
constexpr std::int16_t kHelpFirstRow = 11;
constexpr std::int16_t kHelpColumn = 2;

constexpr std::int16_t kMessageRow = 4;
constexpr std::int16_t kMessageColumn = 2;
constexpr std::int16_t kMessageForeground = 14;  // yellow
constexpr std::int16_t kMessageBackground = 4;   // red
constexpr std::size_t kMessageWipeWidth = 70;
// From column 2 to the end of the 80-column row.
constexpr std::size_t kMessageWidth = 79;
constexpr std::int16_t kLongNameForeground = 11;  // light cyan, as the query line's own background

struct ChooserMessage {
  std::int16_t status;
  std::string_view text;
};

constexpr ChooserMessage kChooserMessages[] = {
    {1, "нет пути или доступа"_cp866},
    {2, "недопустимые атрибуты"_cp866},
    {3, "недопустимое имя файла или каталога"_cp866},
    {4, "ошибка памяти"_cp866},
    {5, "ошибка памяти"_cp866},
};

}  // namespace

void WriteCells(Platform& platform, ProgramState& state, std::string_view text, std::int16_t row,
                std::int16_t column, std::int16_t foreground, std::int16_t background) {
  std::int16_t status = 0;
  WriteText(platform, state.Font, std::string(text), row, column, foreground, background, kCellGrid, status);
}

std::string_view HelpLine(int line) {
  const auto i = static_cast<std::size_t>(line - 1);
  return {kHelp.text[i].data(), kHelp.size[i]};
}

std::string_view EmblemRow(int row) { return kEmblem[row - 1]; }

std::int16_t TitleColumn(std::string_view line) {
  return static_cast<std::int16_t>(kTitleColumns / 2 - static_cast<int>(line.size()) / 2);
}

void ShowTitleScreen(Platform& platform, ProgramState& state) {
  Video& video = *platform.video;
  video.SetMode(video_mode::kGraphics320x200);
  video.FillRect(0, 0, kTitleRight, kTitleBottom, kTitleBackground);

  std::int16_t status = 0;
  LoadScreenFont(platform, state.Font, "", 0, font_mode::kLoad16, status);
  if (status != -1) throw FatalError(failure::kOutOfMemory);

  std::int16_t row = 1;
  for (std::string_view line : kTitleLines) {
    WriteCells(platform, state, line, row++, TitleColumn(line), kTitleForeground, kTitleBackground);
  }
  // The emblem rows stay in the code-page names until those are set.
  for (int i = 1; i <= kEmblemRows; ++i) state.CodePageNames[i] = std::string(EmblemRow(i));
  for (int i = 1; i <= kEmblemRows; ++i) {
    WriteCells(platform, state, state.CodePageNames[i], static_cast<std::int16_t>(kEmblemTop + i - 1), kEmblemColumn,
          kTitleBackground, kTitleForeground);
  }
  PauseSeconds(platform, kTitleSeconds);
  video.FillRect(0, 0, kTitleRight, kTitleBottom, kTitleBackground);
}

void ReadHelpLines(ProgramState& state) {
  for (int i = 1; i <= kHelpLineCount; ++i) state.HelpLines[i] = std::string(HelpLine(i));
}

void ShowHelpPanel(Platform& platform, ProgramState& state) {
  platform.video->DrawRect(kHelpFrameLeft, kHelpFrameTop, kHelpFrameRight, kHelpFrameBottom, kHelpColour);
  for (int i = 1; i <= kHelpLineCount; ++i) {
    WriteCells(platform, state, state.HelpLines[i], static_cast<std::int16_t>(kHelpFirstRow + i - 1), kHelpColumn,
          kHelpColour, kHelpBackground);
  }
}

std::string FitMessage(const std::string& message) {
  // Both ends say the most (a file message starts with what it is about and
  // ends with what is wrong); the middle of a long name gives way.
  return ElideMiddle(message, kMessageWidth);
}

void ShowDialogueMessage(Platform& platform, ProgramState& state) {
  const std::string shown = FitMessage(state.MessageText);
  WriteCells(platform, state, shown, kMessageRow, kMessageColumn, kMessageForeground, kMessageBackground);
  platform.sound->Beep();
  PauseSeconds(platform, kMessageSeconds);
  // The 70 blanks of the row, and as many more as a longer message took.
  const std::size_t wipe = std::max(kMessageWipeWidth, shown.size() + 1);
  WriteCells(platform, state, std::string(wipe, ' '), kMessageRow, 1, state.BackgroundColour, state.BackgroundColour);
}

void ShowChooserError(Platform& platform, ProgramState& state) {
  state.MessageText.clear();
  for (const ChooserMessage& row : kChooserMessages) {
    if (row.status == state.ChooserStatus) state.MessageText = std::string(row.text);
  }
  if (state.MessageText.empty()) return;
  ShowDialogueMessage(platform, state);
}

LeftOutRow DialogueLeftOutRow(const ProgramState& state) {
  return LeftOutRow{kMessageRow, kMessageColumn, kMessageForeground, kMessageBackground, state.BackgroundColour};
}

LongNameRow DialogueLongNameRow(const ProgramState& state) {
  constexpr std::int16_t kRowsBelowQuery = 2;
  constexpr std::size_t kQueryLengthOption = 5;  // the chooser's character 6
  LongNameRow place;
  place.row = static_cast<std::int16_t>(state.QueryRow + kRowsBelowQuery);
  place.column = state.QueryColumn;
  place.width = static_cast<std::size_t>(std::abs(static_cast<signed char>(state.ChooserOptions.at(kQueryLengthOption))));
  place.foreground = kLongNameForeground;
  place.background = state.BackgroundColour;
  return place;
}

}  // namespace pagima
