#include "platform/hosts/sdl_sound.h"

#include <dlfcn.h>

#include <cmath>

namespace pagima {

namespace {

// ALSA's error handler, and the call that sets it (null restores its own,
// which writes to standard error).
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);
constexpr const char* kAlsaLibrary = "libasound.so.2";
constexpr const char* kSetAlsaErrorHandler = "snd_lib_error_set_handler";

// A missing sound card is no news to a user: the beeps are just not heard.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SetAlsaHandler(void* alsa, AlsaErrorHandler handler) {
  if (alsa == nullptr) return;
  const auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, kSetAlsaErrorHandler));
  if (set != nullptr) set(handler);
}

}  // namespace

std::vector<std::int16_t> SquareWave(int frequency_hz, double seconds, int sample_rate) {
  // Written as a negation so that a NaN length also gives no samples.
  if (!(seconds > 0) || sample_rate <= 0) return {};
  const auto count = static_cast<std::size_t>(std::llround(seconds * sample_rate));
  std::vector<std::int16_t> samples(count, 0);
  if (frequency_hz <= 0 || frequency_hz * 2 > sample_rate) return samples;
  // The phase is worked out afresh for every sample, so long tones keep
  // their pitch without drifting.
  for (std::size_t i = 0; i < count; ++i) {
    const double cycles = static_cast<double>(i) * frequency_hz / sample_rate;
    // At 880 Hz and 44100 samples a second, sample 25 is 0.499 of a cycle in and high, sample 26
    // is 0.519 in and low.
    samples[i] = cycles - std::floor(cycles) < 0.5 ? kSquareAmplitude : static_cast<std::int16_t>(-kSquareAmplitude);
  }
  return samples;
}

SdlSound::SdlSound() {
  // SDL loads the same library later and finds it quieted.
  alsa_ = dlopen(kAlsaLibrary, RTLD_NOW | RTLD_LOCAL);
  SetAlsaHandler(alsa_, IgnoreAlsaError);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  subsystem_ = true;
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 1024;
  wanted.callback = nullptr;  // sound is queued, not pulled
  SDL_AudioSpec got{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

SdlSound::~SdlSound() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // The handler is this module's code: ALSA forgets it before the module
  // could go.
  SetAlsaHandler(alsa_, nullptr);
  if (alsa_ != nullptr) dlclose(alsa_);
}

void SdlSound::Beep() { Tone(kBeepHz, kBeepSeconds); }

void SdlSound::Tone(int frequency_hz, double seconds) {
  if (device_ == 0) return;
  constexpr double kBytesPerSecond = kSampleRate * sizeof(std::int16_t);
  // The limit is 2.0 * 88200 = 176400 bytes, held against what waits before this tone is added.
  if (queued_bytes() > kMostQueuedSeconds * kBytesPerSecond) return;
  const std::vector<std::int16_t> samples = SquareWave(frequency_hz, seconds, kSampleRate);
  if (samples.empty()) return;
  SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
}

std::uint32_t SdlSound::queued_bytes() const { return device_ == 0 ? 0 : SDL_GetQueuedAudioSize(device_); }

}  // namespace pagima
