// The program's shared state: created once at start, alive until the end,
// handed by reference to every routine that reads or writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/glyph_table.h"
#include "formats/pcx_format.h"
#include "input/sery_menu.h"
#include "platform/bounded_array.h"
#include "platform/dos/host_files.h"
#include "screen/font_screen.h"

namespace pagima {

// The 128-byte header of every PCX picture written, in the record the
// imaging kit reads headers into: its constant fields are filled at start
// (FillPcxHeaderConstants), x max, y max and bytes per line per file.
using PcxHeader = PcxFileHeader;

inline constexpr std::size_t kChooserOptionsLength = 23;
inline constexpr std::int16_t kCodePageCount = 3;  // DOS-866, KOI-8, WIN-1251
// The UTF-8 mode draws texts as Linux writes them; the code-page menu
// offers it as its fourth item.
inline constexpr std::int16_t kUtf8CodePage = 4;
inline constexpr std::int16_t kCodePageMenuItems = 4;

// Exit statuses of the process.
inline constexpr int kExitConverted = 0;          // every file converted
inline constexpr int kExitFatal = 1;              // a run-time failure ended the run
inline constexpr int kExitSkippedOrNotFound = 2;  // batch found nothing or skipped a file
inline constexpr int kExitNoDisplay = 4;          // the line asked for the dialogue and no display could be opened

struct ProgramState {
  std::string CommandLine;  // empty: interactive; after ParseCommandLine non-empty: batch
  std::string CommandTail;  // the tail as typed, letters in their own case (host paths need it)
  // The arguments exactly as the host gave them, joined by blanks, when the
  // program was started by the host: raw bytes, carriage returns and all.
  std::string HostTail;
  // The arguments one by one as the host gave them, when it did.
  std::vector<std::string> HostArguments;
  // A name typed on the command line that reaches no file.
  bool SourceMissing = false;
  // The host command line converts this one text: its reports name it as
  // typed (`TypedName`, UTF-8) in one line each on the error stream, and
  // nothing of it goes to standard output.
  bool HostForm = false;
  std::string TypedName;
  std::string SourceName;
  std::string OutputName;
  std::string MessageText;  // empty: no message
  std::int16_t CodePage = 0;  // 1 DOS-866, 2 KOI-8, 3 WIN-1251, 4 UTF-8
  std::int16_t QueryRow = 3;
  std::int16_t QueryColumn = 1;
  std::int16_t BackgroundColour = 0;
  std::int16_t ChooserStatus = 0;
  std::int16_t LineCount = 0;
  std::int16_t MaxLineLength = 0;
  std::int16_t GlyphHeight = 0;
  std::int16_t MousePresent = 0;
  pagima::PcxHeader PcxHeader{};
  std::string ChooserOptions;
  BoundedArray<std::string> CodePageNames{0, 9};
  BoundedArray<std::string> HelpLines{0, 24};
  BoundedArray<std::string> FileList{0, 256};
  pagima::GlyphTable GlyphTable = MakeGlyphTable();

  // Work areas of the menu, the screen font and the mouse.
  MenuSaveTables MenuSaves;
  MenuMouseState MenuMouse;
  ScreenFontState Font;
  BoundedArray<std::int32_t> MouseSettings{1, 5};
  BoundedArray<std::uint16_t> PointerShape{0, 31};

  // The dialogue's display is open (the interactive run has begun).
  bool DialogueOpen = false;
  // The measured text's length and DOS time stamp: a text that differs
  // from them when it is drawn has changed in between.
  std::uint32_t SourceLength = 0;
  std::uint16_t SourceDate = 0;
  std::uint16_t SourceTime = 0;
  // ... and its host stamp at full precision, where the service has one.
  bool SourceHostStampKnown = false;
  HostFileStamp SourceHostStamp;
  // Where each measured line ends in the text: the bytes its lines up to
  // that one take, line ends included.
  std::vector<std::uint64_t> SourceLineEnds;
  // The measured text has line feeds but no carriage return.
  bool SourceHasLineFeedsOnly = false;
  // The UTF-8 mode's cells of the measured text drawn with the
  // replacement glyph, and the first few of them named.
  std::size_t SourceReplacedCells = 0;
  std::vector<std::string> SourceReplacedNamed;
  // The pictures this run has written (folded DOS names): a later text of
  // the same run does not overwrite one.
  std::set<std::string> PicturesWritten;

  // How the run ends for the host (kExit... above).
  int ExitStatus = kExitConverted;
};

// The option string of the file chooser as it is built at start.
std::string MakeChooserOptions(std::int16_t query_row, std::int16_t query_column);

}  // namespace pagima
