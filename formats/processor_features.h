// Which vector instructions this processor runs: the one place where the
// picture formats and the rasteriser ask, so that each chooses its fastest
// code from the same answer.
#pragma once

#include <cstdint>

namespace pagima {

// Sets of instructions, each a superset of the one before.
enum class VectorLevel : std::uint8_t {
  kPlain,   // none beyond the baseline
  kAvx2,    // AVX2 with BMI and POPCNT
  kAvx512,  // AVX-512 F, BW, VBMI and VBMI2 with BMI, BMI2 and POPCNT
};

// Whether this processor (and this build) runs `level`.
bool ProcessorRuns(VectorLevel level);

// The highest level this processor runs.
VectorLevel HighestVectorLevel();

}  // namespace pagima
