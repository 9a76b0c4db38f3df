// Sound through SDL audio, on SDL's disk driver (which writes what it
// plays to a file) and with no audio device at all.
#include "platform/hosts/sdl_sound.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace pagima {
namespace {

class AudioDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "pgsndXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // What the disk driver wrote, as the samples of one channel.
  std::vector<std::int16_t> Written() const {
    std::ifstream in(Output(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
  }
  std::string Output() const { return dir_ + "/played.raw"; }

  std::string dir_;
};

// Periods of a square wave, counted by its rising edges.
int RisingEdges(const std::vector<std::int16_t>& samples) {
  int edges = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) edges += samples[i - 1] < 0 && samples[i] > 0 ? 1 : 0;
  return edges;
}

// The samples that are sound. A square wave never passes through zero, so
// every zero sample is silence the device played while its queue was empty.
std::vector<std::int16_t> WithoutSilence(const std::vector<std::int16_t>& samples) {
  std::vector<std::int16_t> sound;
  std::copy_if(samples.begin(), samples.end(), std::back_inserter(sound), [](std::int16_t s) { return s != 0; });
  return sound;
}

TEST_F(AudioDriver, ToneAndBeepArePlayedWithTheirFrequencies) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", Output().c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  {
    SdlSound sound;
    ASSERT_TRUE(sound.has_device());
    sound.Tone(999, 0.5);
    sound.Beep();
    // The driver takes the queue at its own pace; wait for it, bounded.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sound.queued_bytes() > 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(sound.queued_bytes(), 0u);
  }
  // The device plays silence while its queue is empty: before the tone,
  // after the beep, and between the two when the driver, which plays
  // faster than real time, took the whole tone before the beep was queued.
  // Each sound is queued whole, so none has a gap of its own.
  const std::vector<std::int16_t> played = WithoutSilence(Written());
  const auto tone_samples = static_cast<std::size_t>(kSampleRate / 2);
  const auto beep_samples = static_cast<std::size_t>(kSampleRate * kBeepSeconds);
  ASSERT_EQ(played.size(), tone_samples + beep_samples);
  const std::vector<std::int16_t> tone(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(tone_samples));
  const std::vector<std::int16_t> beep(played.begin() + static_cast<std::ptrdiff_t>(tone_samples), played.end());
  EXPECT_NEAR(RisingEdges(tone), 999 / 2, 2);
  EXPECT_NEAR(RisingEdges(beep), static_cast<int>(kBeepHz * kBeepSeconds), 2);
}

TEST_F(AudioDriver, WithoutADeviceSoundIsSilentAndQuiet) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SdlSound sound;
  EXPECT_FALSE(sound.has_device());
  sound.Beep();
  sound.Tone(440, 1.0);
  EXPECT_EQ(sound.queued_bytes(), 0u);
}

// ALSA on a machine without a sound card (as the test machines are): the
// library's complaints never reach standard error, and the beeps are
// silent.
TEST_F(AudioDriver, AlsaWithoutACardSaysNothing) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  const std::string log = dir_ + "/stderr.log";
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  close(file);
  {
    SdlSound sound;
    sound.Beep();
  }
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "");
}

TEST_F(AudioDriver, ABeepingLoopCannotPileUpSound) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlSound sound;
  ASSERT_TRUE(sound.has_device());
  for (int i = 0; i < 200; ++i) sound.Tone(999, 0.1);
  // The dummy driver plays in real time; nearly all of twenty seconds was dropped.
  EXPECT_LE(sound.queued_bytes(), static_cast<std::uint32_t>((kMostQueuedSeconds + 0.2) * kSampleRate * 2));
}

}  // namespace
}  // namespace pagima
