// A console for tests: everything written is kept for a test to read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/hosts/console.h"

namespace pagima {

// Records everything for tests. Output is kept as the lines a screen would
// show (in-place writes overwrite); every in-place write is also listed.
class FakeConsole final : public Console {
 public:
  bool IsTerminal() override { return terminal; }
  void Write(std::string_view cp866) override;
  int CursorColumn() override;
  void WriteAtColumn(int column, std::string_view cp866) override;
  void WaitForKey() override;
  void WriteError(std::string_view cp866) override { errors += cp866; }
  void WriteHostError(std::string_view utf8) override { host_errors += utf8; }
  void SetErrorColours(int foreground, int background) override;
  void RestoreErrorColours() override { errors += "<reset>"; }
  bool ErrorIsTerminal() override { return error_terminal; }

  // All output lines joined with "\n" (the last line included even when it
  // is not ended).
  std::string Text() const;

  bool terminal = false;
  bool error_terminal = false;
  int keys = 0;  // keys waiting to be read
  int keys_read = 0;
  int key_waits = 0;
  std::vector<std::string> lines{std::string()};
  std::vector<std::string> in_place;  // texts written with WriteAtColumn
  std::string errors;                 // colour changes appear as "<fg,bg>" and "<reset>"
  std::string host_errors;            // UTF-8, as written
};

}  // namespace pagima
