// The SDL2 sound output's ring, its latency, a host without an audio device, the wave
// player.

#include "host/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace koru::test {
namespace {

// SDL's dummy driver plays into nothing at the device's pace, as CI has no sound card.
class SdlAudioTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(SdlAudioTest, FramesFlowThroughTheRingToTheDevice) {
  SdlAudio audio;
  ASSERT_TRUE(audio.open(44100, 200, 5)) << audio.error();
  std::vector<int16_t> frames(2 * 4410, 1000);
  audio.push(frames.data(), 4410);
  EXPECT_GT(audio.queued(), 0u);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (audio.frames_played() < 4410 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(audio.frames_played(), 4410u);
  EXPECT_EQ(audio.frames_dropped(), 0u);
}

// Production far ahead of the device is cut at one and a half times the latency.
TEST_F(SdlAudioTest, RunningAheadIsDroppedNearTheLatency) {
  SdlAudio audio;
  ASSERT_TRUE(audio.open(44100, 100, 5)) << audio.error();
  std::vector<int16_t> frames(2 * 44100, 0);
  audio.push(frames.data(), 44100);  // one second at once
  EXPECT_LE(audio.queued(), 4410u * 3 / 2);
  EXPECT_GE(audio.frames_dropped(), 44100u - 4410u * 3 / 2);
}

// No audio device: a reason, and pushing is harmless.
TEST_F(SdlAudioTest, NoDeviceMeansSilence) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SdlAudio audio;
  EXPECT_FALSE(audio.open(44100, 200, 5));
  EXPECT_FALSE(audio.error().empty());
  int16_t frame[2] = {1, 2};
  audio.push(frame, 1);
  EXPECT_EQ(audio.queued(), 0u);
}

// The wave path's player takes an 8-bit mono image at its own rate.
TEST_F(SdlAudioTest, WaveImagePlays) {
  std::vector<uint8_t> image(44 + 1000, 0x80);
  image[24] = 0x22;  // 22050 Hz
  image[25] = 0x56;
  SdlWave wave;
  EXPECT_TRUE(wave.play(image.data(), image.size()));
  wave.stop();
  EXPECT_FALSE(wave.play(image.data(), 20));
}

}  // namespace
}  // namespace koru::test
