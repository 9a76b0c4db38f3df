#include "app/viewer.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogue_screens.h"
#include "files/diva_paths.h"
#include "files/losa_chooser.h"
#include "input/klav_keyboard.h"
#include "platform/cp866_literal.h"
#include "platform/devices/sound.h"
#include "platform/devices/video.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/memory.h"
#include "platform/imaging/imaging_kit.h"
#include "screen/anvo_text.h"

namespace pagima {

namespace {

constexpr std::string_view kAskForPicture = "Укажите файл для просмотра (или маску для выбора):"_cp866;
constexpr std::string_view kKeyHelp =
    "<Esc> - выход;  [<Ctrl>] + (стрелки, <PgUp>, <PgDn>, <Home>, <End>) - прокрутка"_cp866;
constexpr std::string_view kFailedText = "ошибка"_cp866;
constexpr std::string_view kLowMemoryText = "мало свободной памяти!"_cp866;

constexpr std::string_view kPictureTooLong = "Путь к картинке длиннее строки запроса: укажите её маской"_cp866;

constexpr std::int16_t kPromptForeground = 15;
// The option of the chooser that holds the query line's width (negative:
// the initial text is kept).
constexpr std::size_t kQueryLengthOption = 5;
constexpr std::int16_t kKeyHelpRow = 34;
constexpr std::int16_t kKeyHelpForeground = 1;
constexpr std::int16_t kKeyHelpBackground = 0;
constexpr std::uint8_t kMessageColour = 15;
constexpr double kMessageSeconds = 2.0;
constexpr std::int16_t kDirectoryDone = -1;

// The menu's graphics save area lends the kit its work buffer.
constexpr std::uint32_t kWorkBufferBytes = 6400;
// Memory the program keeps for itself when it lends its heap.
constexpr std::int64_t kKeptBack = 17000;

// The window the picture is shown in: the screen above the key help, or the
// picture's own size when it is smaller.
constexpr std::int16_t kWindowRight = 639;
constexpr std::int16_t kWindowBottom = 455;

enum class ViewEnd { kViewed, kFailed, kLowMemory };

// What one viewing holds, given back however it ends.
struct Holdings {
  Holdings(ImagingKit& imaging, Memory* heap) : kit(imaging), memory(heap) {}
  ~Holdings() {
    if (has_buffer) kit.FreeBuffer(handle);
    TakeBackLent();
  }
  Holdings(const Holdings&) = delete;
  Holdings& operator=(const Holdings&) = delete;

  void TakeBackLent() {
    if (lent != 0 && memory != nullptr) memory->TakeBack(lent);
    lent = 0;
  }

  ImagingKit& kit;
  Memory* memory;
  bool has_buffer = false;
  std::uint32_t handle = 0;
  std::uint32_t lent = 0;
};

// The text that names the picture on the query line: its path as it is
// when that fits, else the shortest of the path without the drive and the
// path relative to the current directory. Empty when none fits the line
// (the editor would refuse it, and the chooser would then list it again
// after every cancel).
std::string OfferedPicture(Platform& platform, const ProgramState& state) {
  const std::string& picture = state.OutputName;
  const std::size_t width = static_cast<std::size_t>(
      std::abs(static_cast<signed char>(state.ChooserOptions.at(kQueryLengthOption))));
  if (picture.size() <= width) return picture;
  std::vector<std::string> candidates;
  if (picture.size() >= 2 && picture[1] == ':') candidates.push_back(picture.substr(2));
  std::string current;
  std::int16_t status = 0;
  GetDriveDirectory(platform, 0, current, status);
  if (status == kDirectoryDone && picture.size() > current.size() &&
      AsciiUpper(picture.substr(0, current.size())) == AsciiUpper(current)) {
    candidates.push_back(picture.substr(current.size()));
  }
  std::string offered;
  for (const std::string& candidate : candidates) {
    if (candidate.size() <= width && (offered.empty() || candidate.size() < offered.size())) offered = candidate;
  }
  return offered;
}

// Asks for the picture until the chooser hands one over; false when the
// user emptied the line.
bool ChoosePicture(Platform& platform, ProgramState& state) {
  ChooserScreen screen{state.Font,         state.MousePresent,          state.MenuSaves,
                       state.MenuMouse,    DialogueLongNameRow(state), DialogueLeftOutRow(state)};
  const bool had_picture = !state.OutputName.empty();
  state.OutputName = OfferedPicture(platform, state);
  const bool too_long = had_picture && state.OutputName.empty();
  for (bool first = true;; first = false) {
    platform.video->SetMode(video_mode::kGraphics640x480);
    ShowHelpPanel(platform, state);
    std::int16_t status = 0;
    WriteText(platform, state.Font, std::string(kAskForPicture), 1, 1, kPromptForeground, state.BackgroundColour,
              text_mode::kCellGrid, status);
    if (first && too_long) {
      state.MessageText = std::string(kPictureTooLong);
      ShowDialogueMessage(platform, state);
      state.MessageText.clear();
    }
    // A missing file fails when its header is read, so the chooser's
    // not-found flag is not looked at.
    std::int16_t backup = 0;
    std::int16_t not_found = 0;
    ChooseFile(platform, screen, 1, state.OutputName, state.ChooserOptions, backup, not_found, state.ChooserStatus);
    ShowChooserError(platform, state);
    if (state.OutputName.empty() || state.ChooserStatus == chooser_status::kLineEmptied) return false;
    if (state.MessageText.empty()) return true;
  }
}

// Loads the chosen picture and shows it until Esc.
ViewEnd ShowPicture(Platform& platform, ProgramState& state) {
  if (platform.imaging == nullptr) return ViewEnd::kFailed;
  ImagingKit& kit = *platform.imaging;
  platform.video->SetMode(video_mode::kGraphics640x480Mono);
  std::int16_t kind = memory_kind::kConventional;
  if (kit.SetWorkBuffer(state.MenuSaves.MenuGraphicsSave.data(), kWorkBufferBytes) != 0) return ViewEnd::kFailed;

  PcxFileHeader viewed{};
  if (kit.ReadHeader(state.OutputName, viewed) != 0) return ViewEnd::kFailed;
  const std::int32_t width = viewed.x_max - viewed.x_min + 1;
  const std::int32_t height = viewed.y_max - viewed.y_min + 1;
  const std::int32_t size = kit.BufferSize(display_type::kVga640x480x2, width, height);
  // A header whose size the kit refuses cannot be shown.
  if (size < 0) return ViewEnd::kFailed;

  Holdings held{kit, platform.memory};
  if (kit.ExpandedMemoryPresent() == 0) {
    kind = memory_kind::kExpanded;
    if (kit.FreeMemory(kind) < static_cast<std::uint32_t>(size)) return ViewEnd::kLowMemory;
  } else if (platform.memory != nullptr) {
    Memory& memory = *platform.memory;
    const std::int64_t lendable =
        static_cast<std::int64_t>(memory.FreeGeneral()) - (static_cast<std::int64_t>(memory.FreeString()) + kKeptBack);
    if (lendable < size) return ViewEnd::kLowMemory;
    held.lent = static_cast<std::uint32_t>(lendable);
    memory.Lend(held.lent);
  }

  if (kit.CreateBuffer(kind, held.handle, display_type::kVga640x480x2, width, height) != 0) return ViewEnd::kFailed;
  held.has_buffer = true;
  if (kit.LoadFile(state.OutputName, held.handle) != 0) return ViewEnd::kFailed;

  const std::int16_t right = static_cast<std::int16_t>(std::min<std::int32_t>(kWindowRight, width - 1));
  const std::int16_t bottom = static_cast<std::int16_t>(std::min<std::int32_t>(kWindowBottom, height - 1));

  if (kit.SelectDisplayType(display_type::kVga640x480x2) != 0 || kit.Graphics(1) != 0) return ViewEnd::kFailed;
  std::int16_t status = 0;
  WriteText(platform, state.Font, std::string(kKeyHelp), kKeyHelpRow, 1, kKeyHelpForeground, kKeyHelpBackground,
            text_mode::kCellGrid, status);
  if (kit.ViewBuffer(held.handle, width, height, 0, 0, right, bottom, 0) != 0) return ViewEnd::kFailed;

  if (kit.Graphics(0) != 0) return ViewEnd::kFailed;
  held.has_buffer = false;
  if (kit.FreeBuffer(held.handle) != 0) return ViewEnd::kFailed;
  held.TakeBackLent();
  return ViewEnd::kViewed;
}

// Prints a message at the screen's text cursor, beeps and holds it 2 seconds.
void ReportViewFailure(Platform& platform, std::string_view message) {
  Video& video = *platform.video;
  for (const char c : message) video.WriteTeletype(static_cast<std::uint8_t>(c), kMessageColour);
  video.WriteTeletype('\r', kMessageColour);
  video.WriteTeletype('\n', kMessageColour);
  if (platform.sound != nullptr) platform.sound->Beep();
  PauseSeconds(platform, kMessageSeconds);
}

}  // namespace

void ViewPicture(Platform& platform, ProgramState& state) {
  if (!ChoosePicture(platform, state)) return;
  switch (ShowPicture(platform, state)) {
    case ViewEnd::kViewed: break;
    case ViewEnd::kFailed: ReportViewFailure(platform, kFailedText); break;
    case ViewEnd::kLowMemory: ReportViewFailure(platform, kLowMemoryText); break;
  }
}

}  // namespace pagima
