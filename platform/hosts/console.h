// DOS console: the text output stream with its cursor column, one raw key
// and the error stream in colour. (The beep and the pauses after messages
// go through the platform's sound and clock.)
//
// Texts are CP866 byte strings; the host console turns them into UTF-8 where
// they meet the terminal or a log file. One byte is one console column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pagima {

// Width of the DOS console line.
inline constexpr int kConsoleColumns = 80;

// A text from outside (a file name, a typed line) as a console line may
// show it: every control character is written in caret form ("^[" for
// ESC, "^G" for BEL, "^M" for CR, "^H" for BS, "^?" for DEL), so that it
// cannot recolour or retitle the terminal or overwrite a line.
std::string VisibleText(std::string_view cp866);

// A text the host gave (UTF-8, or bytes that are not) as a line of the
// host's error channel may show it, in UTF-8: every character stays itself
// but control characters, in caret form (C1 controls as escapes), the
// characters that would reorder or hide the line (bidirectional and other
// format controls), as "\u" and their code ("\u202E"), and a byte that
// begins no UTF-8 character, as "\x" and its value.
std::string VisibleHostText(std::string_view utf8);

class Console {
 public:
  virtual ~Console() = default;

  // True when the output reaches a person's terminal (progress figures are
  // then updated in place; otherwise only finished figures are written).
  virtual bool IsTerminal() = 0;

  // Writes text at the cursor; "\n" ends the line.
  virtual void Write(std::string_view cp866) = 0;

  // Column of the output cursor, 1 for the start of a line.
  virtual int CursorColumn() = 0;

  // Writes text from `column` (1-based) of the current line, over whatever
  // stands there, without ending the line.
  virtual void WriteAtColumn(int column, std::string_view cp866) = 0;

  // Waits for one key (any key, consumed). Returns at once when the input is
  // not a terminal or has ended.
  virtual void WaitForKey() = 0;

  // The error stream and its colours (the 16 standard display colours).
  virtual void WriteError(std::string_view cp866) = 0;
  // Writes UTF-8 text to the error stream as it is (names the host gave,
  // whatever CP866 can write of them).
  virtual void WriteHostError(std::string_view utf8) = 0;
  virtual void SetErrorColours(int foreground, int background) = 0;
  virtual void RestoreErrorColours() = 0;

  // True when the error stream reaches a person's terminal.
  virtual bool ErrorIsTerminal() = 0;
};

// The process's standard streams. Colours and in-place updates are used
// only on a terminal; a log gets the plain text. A stream that fails (a
// reader that went away; SIGPIPE is ignored, see platform/signals.h)
// is written no more, and nothing else of the run is held up by it.
class HostConsole final : public Console {
 public:
  HostConsole();

  bool IsTerminal() override { return out_is_terminal_; }
  void Write(std::string_view cp866) override;
  int CursorColumn() override { return column_; }
  void WriteAtColumn(int column, std::string_view cp866) override;
  void WaitForKey() override;
  void WriteError(std::string_view cp866) override;
  void WriteHostError(std::string_view utf8) override;
  void SetErrorColours(int foreground, int background) override;
  void RestoreErrorColours() override;
  bool ErrorIsTerminal() override { return err_is_terminal_; }

  // The exit status once the run is over: a write to standard output that
  // failed (a full disk, /dev/full) is reported on the error stream, and a
  // run that would have ended with 0 ends with 1, as the host's own tools
  // do. A reader that went away is no such failure.
  static constexpr int kOutputFailedStatus = 1;
  int StatusAfterOutput(int status);

 private:
  void Track(std::string_view cp866);
  // Keeps the first error of standard output.
  void NoteOutput(int error);

  bool in_is_terminal_;
  bool out_is_terminal_;
  bool err_is_terminal_;
  int column_ = 1;
  int out_error_ = 0;
};

}  // namespace pagima
