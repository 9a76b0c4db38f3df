// One text on a memory drive, and the program state that names it and its
// picture as the batch run does before the text is measured: the start of
// every target that reads a text and draws it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/program_state.h"
#include "fuzz/fuzz_support.h"
#include "memory_files.h"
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
};

}  // namespace pagima::fuzz
