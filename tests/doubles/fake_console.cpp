/*
 * Builds a screen image whose last line is the one being written: characters, the cursor column
 * and in-place writes all refer to it, so the list of lines must not be empty.
 */
#include "doubles/fake_console.h"

#include <algorithm>

namespace pagima {

void FakeConsole::Write(std::string_view cp866) {
  for (const char c : cp866) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c == '\r') {
      // A carriage return alone starts the line again; the fake keeps it
      // simple and starts a fresh line image.
      lines.back().clear();
    } else {
      lines.back() += c;
    }
  }
}

int FakeConsole::CursorColumn() { return static_cast<int>(lines.back().size()) + 1; }

void FakeConsole::WriteAtColumn(int column, std::string_view cp866) {
  in_place.emplace_back(cp866);
  std::string& line = lines.back();
  const auto start = static_cast<std::size_t>(column < 1 ? 0 : column - 1);
  if (line.size() < start) line.resize(start, ' ');
  // The count stops at the end of the line and the text may run past it: "XYZ" at column 4 of
  // "abcde" replaces "de" and gives "abcXYZ".
  line.replace(start, std::min(cp866.size(), line.size() - start), cp866);
}

void FakeConsole::WaitForKey() {
  ++key_waits;
  // With no keys left the wait still returns at once, counted in key_waits but not in keys_read.
  if (keys > 0) {
    --keys;
    ++keys_read;
  }
}

void FakeConsole::SetErrorColours(int foreground, int background) {
  errors += '<';
  errors += std::to_string(foreground);
  errors += ',';
  errors += std::to_string(background);
  errors += '>';
}

std::string FakeConsole::Text() const {
  std::string all;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) all += '\n';
    all += lines[i];
  }
  return all;
}

}  // namespace pagima
