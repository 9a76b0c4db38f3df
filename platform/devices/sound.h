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
