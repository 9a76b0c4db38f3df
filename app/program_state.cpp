#include "app/program_state.h"

namespace pagima {

std::string MakeChooserOptions(std::int16_t query_row, std::int16_t query_column) {
  // Query line on the graphics cell grid (-1), dark grey on light cyan, at
  // the query position, 63 characters kept; menu of 9 rows at top 0, left
  // 64; bare names, directories first, 127 files and 127 directories.
  const int codes[kChooserOptionsLength] = {255, 11, 8, query_row, query_column, 193, 9, 0, 64, 254, 254, 0,
                                            0,   1,  1, 1,         0,            0,   0, 255, 127, 127, 0};
  std::string options;
  // Each code becomes one byte, so a value outside 0 to 255 wraps: a row of -1 would be stored as
  // 255. Appending by character keeps the zero codes, which would end a C string early.
  for (const int code : codes) options += static_cast<char>(static_cast<unsigned char>(code));
  return options;
}

}  // namespace pagima
