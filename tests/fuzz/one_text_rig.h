// One text on a memory drive, and the program state that names it and its
// picture as the batch run does before the text is measured: the start of
// every target that reads a text and draws it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/conversions.h"
#include "app/program_state.h"
#include "convert/pcx_writer.h"
#include "convert/text_lines.h"
#include "doubles/fake_console.h"
#include "fuzz/fuzz_support.h"
#include "memory_files.h"
#include "pcx_test_support.h"
#include "platform/context.h"
#include "platform/hosts/console.h"

namespace pagima::fuzz {

struct OneTextRig {
  static constexpr const char* kSource = "C:\\T.TXT";
  static constexpr const char* kPicture = "C:\\T.pcx";

  testing::MemoryFiles files;
  FakeConsole console;
  Platform platform;
  ProgramState state;

  OneTextRig(const std::uint8_t* data, std::size_t size, const std::string& command_line) {
    files.Put(kSource, Bytes(data, size));
    platform.files = &files;
    platform.console = &console;
    state.CommandLine = command_line;
    state.SourceName = kSource;
    state.OutputName = kPicture;
  }
  OneTextRig(const OneTextRig&) = delete;
  OneTextRig& operator=(const OneTextRig&) = delete;

  // Whether the measured text lies within the limits, so that it must convert.
  bool WithinLimits() const {
    return state.LineCount >= 1 && state.LineCount <= kMaxLines && state.MaxLineLength >= 1 &&
           state.MaxLineLength <= kMaxLineLength;
  }

  // Converts the measured text with the glyphs already loaded and decodes its
  // picture, which must exist, decode and have exactly the measured size.
  testing::Picture ConvertAndDecode() {
    FillPcxHeaderConstants(state.PcxHeader);
    FillPerFileHeaderFields(state);
    PAGIMA_FUZZ_CHECK(ConvertToPcx(platform, state));
    PAGIMA_FUZZ_CHECK(files.Has(kPicture));
    testing::Picture decoded = testing::DecodePcx(files.files.at(kPicture));
    PAGIMA_FUZZ_CHECK(decoded.ok);
    PAGIMA_FUZZ_CHECK(decoded.width == 8 * state.MaxLineLength);
    PAGIMA_FUZZ_CHECK(decoded.height == 12 * state.LineCount);
    return decoded;
  }
};

}  // namespace pagima::fuzz
