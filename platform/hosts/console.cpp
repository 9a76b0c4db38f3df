#include "platform/hosts/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/cp866.h"
#include "platform/signals.h"

namespace pagima {

namespace {

// A terminal's control sequences begin with ESC and "[".
constexpr const char* kControlSequence = "\x1b[";

// ANSI colour of a standard display colour (0..15).
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // black, blue, green, cyan, red, magenta, brown, grey

int ForegroundCode(int colour) {
  const int base = kAnsiOfDos[colour & 7];
  return (colour & 8) != 0 ? 90 + base : 30 + base;
}

int BackgroundCode(int colour) {
  const int base = kAnsiOfDos[colour & 7];
  return (colour & 8) != 0 ? 100 + base : 40 + base;
}

// A stream that failed once (a closed pipe, a full log disk) is lost: the
// console goes on without it, and the conversions with it.
// The error of the write, 0 when it went out.
int PutAll(FILE* stream, std::string_view bytes) {
  if (std::ferror(stream) != 0) return 0;
  errno = 0;
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
  return std::ferror(stream) != 0 ? (errno != 0 ? errno : EIO) : 0;
}

// Waits up to `ms` milliseconds for input on descriptor 0.
bool InputWaiting(int ms) {
  pollfd p{0, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace

HostConsole::HostConsole()
    : in_is_terminal_(::isatty(0) == 1), out_is_terminal_(::isatty(1) == 1), err_is_terminal_(::isatty(2) == 1) {}

void HostConsole::Track(std::string_view cp866) {
  for (const char c : cp866) {
    if (c == '\n' || c == '\r') {
      column_ = 1;
    } else {
      ++column_;
    }
  }
}

void HostConsole::NoteOutput(int error) {
  if (out_error_ == 0) out_error_ = error;
}

int HostConsole::StatusAfterOutput(int status) {
  // A reader that went away ends a pipe as it should (pagima --help | head).
  if (out_error_ == 0 || out_error_ == EPIPE) return status;
  const std::string line = std::string("pagima: write error: ") + std::strerror(out_error_) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return status == 0 ? kOutputFailedStatus : status;
}

void HostConsole::Write(std::string_view cp866) {
  NoteOutput(PutAll(stdout, Cp866ToUtf8(cp866)));
  Track(cp866);
}

void HostConsole::WriteAtColumn(int column, std::string_view cp866) {
  if (column < 1) column = 1;
  if (out_is_terminal_) {
    // Cursor to the column of the current line, then the text.
    NoteOutput(PutAll(stdout, kControlSequence + std::to_string(column) + "G" + Cp866ToUtf8(cp866)));
    column_ = column;
    Track(cp866);
    return;
  }
  // A log cannot go back: pad up to the column, then append.
  std::string text;
  if (column > column_) text.assign(static_cast<std::size_t>(column - column_), ' ');
  text += cp866;
  Write(text);
}

void HostConsole::WaitForKey() {
  if (!in_is_terminal_) return;
  termios saved{};
  if (::tcgetattr(0, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  const TerminalRestoreOnSignal restore(0, saved);
  if (::tcsetattr(0, TCSANOW, &raw) != 0) return;
  char key = 0;
  if (::read(0, &key, 1) == 1) {
    // A function or cursor key arrives as several bytes; they belong to the
    // same key press and are consumed with it.
    char rest[16];
    while (InputWaiting(30) && ::read(0, rest, sizeof rest) > 0) {
    }
  }
  ::tcsetattr(0, TCSANOW, &saved);
}

void HostConsole::WriteError(std::string_view cp866) {
  std::fflush(stdout);
  PutAll(stderr, Cp866ToUtf8(cp866));
}

void HostConsole::WriteHostError(std::string_view utf8) {
  std::fflush(stdout);
  PutAll(stderr, utf8);
}

void HostConsole::SetErrorColours(int foreground, int background) {
  if (!err_is_terminal_) return;
  PutAll(stderr, kControlSequence + std::to_string(ForegroundCode(foreground & 15)) + ";" +
                     std::to_string(BackgroundCode(background & 15)) + "m");
}

void HostConsole::RestoreErrorColours() {
  if (err_is_terminal_) PutAll(stderr, std::string(kControlSequence) + "0m");
}

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr char kCaret = '^';
constexpr unsigned char kCaretOffset = 0x40;  // ESC (1Bh) shows as "[" (5Bh)

}  // namespace

std::string VisibleText(std::string_view cp866) {
  std::string shown;
  shown.reserve(cp866.size());
  for (const char c : cp866) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < kFirstPrintable) {
      shown += kCaret;
      shown += static_cast<char>(byte + kCaretOffset);
    } else if (byte == kDelete) {
      shown += kCaret;
      shown += '?';
    } else {
      shown += c;
    }
  }
  return shown;
}

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Format characters that change how a line is ordered or shown: the
// bidirectional marks, embeddings, overrides and isolates, and the
// invisible joiners and separators.
constexpr CodePointRange kFormatControls[] = {
    {0x00AD, 0x00AD},  // soft hyphen
    {0x061C, 0x061C},  // Arabic letter mark
    {0x200B, 0x200F},  // zero-width space and joiners, left-to-right and right-to-left marks
    {0x2028, 0x202E},  // line and paragraph separators, embeddings and overrides
    {0x2060, 0x2069},  // word joiner, invisible operators, isolates
    {0xFEFF, 0xFEFF},  // zero-width no-break space
};

bool IsFormatControl(char32_t c) {
  return std::any_of(std::begin(kFormatControls), std::end(kFormatControls),
                     [c](const CodePointRange& range) { return c >= range.first && c <= range.last; });
}

constexpr char32_t kLastAscii = 0x7F;
constexpr char32_t kLastC1Control = 0x9F;
constexpr char32_t kLastOfTheBasicPlane = 0xFFFF;

std::string Escaped(const char* form, unsigned value) {
  char code[16];
  std::snprintf(code, sizeof code, form, value);
  return code;
}

}  // namespace

std::string VisibleHostText(std::string_view utf8) {
  std::string shown;
  shown.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t start = pos;
    const std::optional<char32_t> c = cp866_detail::DecodeUtf8(utf8, pos);
    if (!c) {
      shown += Escaped("\\x%02X", static_cast<unsigned char>(utf8[start]));
      pos = start + 1;
    } else if (*c <= kLastAscii) {
      shown += VisibleText(utf8.substr(start, 1));
    } else if (*c > kLastC1Control && !IsFormatControl(*c)) {
      shown += utf8.substr(start, pos - start);
    } else {
      shown += Escaped(*c > kLastOfTheBasicPlane ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(*c));
    }
  }
  return shown;
}

}  // namespace pagima
