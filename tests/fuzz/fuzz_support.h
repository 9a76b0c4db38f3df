// Fuzz targets: each one feeds its input to a part of the program and
// checks properties that must hold for every input, not merely that nothing
// crashes. A target is a function `int Name(const std::uint8_t*, std::size_t)`
// in namespace pagima::fuzz, listed in kFuzzTargets (fuzz_targets.h) and
// built as a libFuzzer program by pagima_add_fuzz_target (CMakeLists.txt).
// Its corpus in tests/fuzz/corpus/<file name> seeds the fuzzer and is
// replayed by the ordinary test suite, so every crash found and saved there
// stays a regression case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A property that does not hold ends the run as a crash would: the fuzzer
// keeps the input, the replaying test fails.
#define PAGIMA_FUZZ_CHECK(condition)                                                                     \
  do {                                                                                                   \
    if (!(condition)) {                                                                                  \
      std::fprintf(stderr, "property does not hold: %s (%s:%d)\n", #condition, __FILE__, __LINE__);     \
      std::abort();                                                                                      \
    }                                                                                                    \
  } while (false)

// The libFuzzer entry point of one target, in its own program only.
#ifdef PAGIMA_FUZZ_PROGRAM
#define PAGIMA_FUZZ_ENTRY(target) \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return target(data, size); }
#else
#define PAGIMA_FUZZ_ENTRY(target)
#endif

namespace pagima::fuzz {

inline std::string Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace pagima::fuzz
