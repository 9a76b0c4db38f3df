// The beep and the tones as square waves through SDL audio. Without an
// audio device the sound is silent and nothing is reported.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/devices/sound.h"

namespace pagima {

inline constexpr int kSampleRate = 44100;
inline constexpr std::int16_t kSquareAmplitude = 6000;
// The plain beep: a short tone in the middle of the speaker's range.
inline constexpr int kBeepHz = 880;
inline constexpr double kBeepSeconds = 0.2;
// At most this much sound waits to be played; tones beyond it are dropped,
// so that a routine beeping in a loop cannot pile up minutes of sound.
inline constexpr double kMostQueuedSeconds = 2.0;

// Samples of a square wave of `frequency_hz` lasting `seconds`, starting
// high. Silence for frequencies the sample rate cannot carry (0, negative,
// above half the rate).
std::vector<std::int16_t> SquareWave(int frequency_hz, double seconds, int sample_rate);

class SdlSound final : public Sound {
 public:
  // Opens the default output device; stays silent when there is none,
  // without a word from the host's sound libraries (ALSA writes its
  // complaints about a missing card to standard error unless told not to).
  SdlSound();
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  void Beep() override;
  void Tone(int frequency_hz, double seconds) override;

  bool has_device() const { return device_ != 0; }
  // Bytes of sound still waiting for the device.
  std::uint32_t queued_bytes() const;

 private:
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  // ALSA's library, loaded to quiet it before SDL loads it; null when the
  // host has none.
  void* alsa_ = nullptr;
};

}  // namespace pagima
