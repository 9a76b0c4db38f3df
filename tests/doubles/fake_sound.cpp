/*
 * Searches the record of played sounds; asking for frequency 0 counts the beeps.
 */
#include "doubles/fake_sound.h"

#include <algorithm>

namespace pagima {

int FakeSound::Count(int frequency_hz) const {
  return static_cast<int>(
      std::count_if(played.begin(), played.end(), [&](const Played& p) { return p.frequency_hz == frequency_hz; }));
}

}  // namespace pagima
