/*
 * Tests the processor for each extension a level needs, using the compiler's built-in checks, and
 * picks the highest level that passes in full; a build for anything but x86-64 settles on the
 * plain one.
 */
#include "formats/processor_features.h"

#include <initializer_list>

namespace pagima {

bool ProcessorRuns(VectorLevel level) {
  switch (level) {
    case VectorLevel::kPlain:
      return true;
#if defined(__x86_64__)
    case VectorLevel::kAvx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
    case VectorLevel::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
             __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
    case VectorLevel::kAvx2:
    case VectorLevel::kAvx512:
      return false;
#endif
  }
  // Reached only by a value outside the enumeration.
  return false;
}

VectorLevel HighestVectorLevel() {
  // Highest first, since the first level that runs is returned.
  for (const VectorLevel level : {VectorLevel::kAvx512, VectorLevel::kAvx2}) {
    if (ProcessorRuns(level)) return level;
  }
  return VectorLevel::kPlain;
}

}  // namespace pagima
