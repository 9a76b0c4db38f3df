// Every fuzz target, by the name of its file and corpus directory. To add
// one (a PCX decoder, say): write tests/fuzz/<name>.cpp with its function
// and PAGIMA_FUZZ_ENTRY, declare it here and add its row, put a few seed
// inputs in tests/fuzz/corpus/<name>/, and add pagima_add_fuzz_target(<name>)
// to CMakeLists.txt.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pagima::fuzz {

// Text line reader and measurement, then the picture of a measured text.
int TextLines(const std::uint8_t* data, std::size_t size);
// The UTF-8 line reader and measurement, then the picture of a measured text.
int Utf8Lines(const std::uint8_t* data, std::size_t size);
// The command tail: start-up, the batch line and a whole batch run.
int CommandTail(const std::uint8_t* data, std::size_t size);
// Path splitting, name checks, DOS masks and aliases.
int PathNames(const std::uint8_t* data, std::size_t size);
// The imaging kit's PCX decoder.
int PcxDecoder(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
  const char* name;
  int (*run)(const std::uint8_t*, std::size_t);
};

inline constexpr FuzzTarget kFuzzTargets[] = {
    {"text_lines", TextLines},
    {"utf8_lines", Utf8Lines},
    {"command_tail", CommandTail},
    {"path_names", PathNames},
    {"pcx_decoder", PcxDecoder},
};

}  // namespace pagima::fuzz
