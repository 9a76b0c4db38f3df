/*
 * Rings the terminal bell for beeps and tones alike, whatever the pitch or length.
 */
#include "platform/devices/sound.h"

#include <unistd.h>

namespace pagima {

namespace {

void RingBell() {
  // Keeps the bell byte out of a redirected stderr.
  if (isatty(STDERR_FILENO)) {
    const char bell = '\a';
    (void)!write(STDERR_FILENO, &bell, 1);
  }
}

}  // namespace

void HostSound::Beep() { RingBell(); }

void HostSound::Tone(int /*frequency_hz*/, double /*seconds*/) { RingBell(); }

}  // namespace pagima
