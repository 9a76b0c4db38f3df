/*
 * Rings the terminal bell for host sounds and counts recorded tones.
 */
#include "platform/devices/sound.h"

#include <unistd.h>

#include <algorithm>

namespace pagima {

namespace {

void RingBell() {
  // Keeps the bell byte out of redirected output.
  if (isatty(STDERR_FILENO)) {
    const char bell = '\a';
    (void)!write(STDERR_FILENO, &bell, 1);
  }
}

}  // namespace

void HostSound::Beep() { RingBell(); }

void HostSound::Tone(int /*frequency_hz*/, double /*seconds*/) { RingBell(); }

// A frequency of 0 counts beeps too.
int FakeSound::Count(int frequency_hz) const {
  return static_cast<int>(
      std::count_if(played.begin(), played.end(), [&](const Played& p) { return p.frequency_hz == frequency_hz; }));
}

}  // namespace pagima
