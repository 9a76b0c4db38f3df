// The beep and tones of a given frequency and length.
#pragma once

#include <vector>

namespace pagima {

class Sound {
 public:
  virtual ~Sound() = default;
  virtual void Beep() = 0;
  virtual void Tone(int frequency_hz, double seconds) = 0;
};

// Rings the terminal's bell when standard error is a terminal; a terminal
// has no pitch, so every tone sounds alike. Nothing is waited for.
class HostSound final : public Sound {
 public:
  void Beep() override;
  void Tone(int frequency_hz, double seconds) override;
};

}  // namespace pagima
