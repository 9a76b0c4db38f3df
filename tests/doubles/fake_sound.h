// Sound for tests: what was played is kept, nothing is heard.
#pragma once

#include <vector>

#include "platform/devices/sound.h"

namespace pagima {

// Records what was played, in order, so tests can tell one tone from
// another. A beep is recorded with frequency 0.
class FakeSound final : public Sound {
 public:
  struct Played {
    int frequency_hz;
    double seconds;
  };

  void Beep() override { played.push_back({0, 0.0}); }
  void Tone(int frequency_hz, double seconds) override { played.push_back({frequency_hz, seconds}); }

  // How many tones of this frequency were played.
  int Count(int frequency_hz) const;

  std::vector<Played> played;
};

}  // namespace pagima
