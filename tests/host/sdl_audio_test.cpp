// The SDL2 sound output's ring, its latency, a host without an audio device, the wave
// player.

#include "host/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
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

// A burst far ahead of the device is cut near twice the latency.
TEST_F(SdlAudioTest, ABurstIsCutNearTwiceTheLatency) {
  SdlAudio audio;
  ASSERT_TRUE(audio.open(44100, 100, 5)) << audio.error();
  std::vector<int16_t> frames(2 * 44100, 0);
  audio.push(frames.data(), 44100);  // one second at once
  EXPECT_LE(audio.queued(), 4410u * 2 + 1024);
  EXPECT_GE(audio.frames_dropped(), 44100u - 4410u * 2 - 1024);
}

struct DriftRun {
  uint64_t dropped = 0;
  uint64_t silent_blocks = 0;
  size_t lowest = SIZE_MAX, highest = 0;  // the ring's fill after the first 10 seconds
  double ratio = 1.0;
};

// A minute of a tune pushed in blocks of 20 ms of the host's clock, which runs `drift`
// faster than the sound card's (negative: slower) with some jitter, while the device
// takes 1024 frames at a time on its own clock; the latency 200 ms.
DriftRun run_drift(double drift, bool control) {
  constexpr uint32_t kRate = 44100;
  SdlAudio audio;
  audio.prepare(kRate, 200, 1024);
  audio.set_rate_control(control);
  std::vector<int16_t> block(2 * 882), out(2 * 1024);
  double next_push = 0, next_pull = 0;
  uint64_t produced = 0;
  uint32_t noise = 12345;
  DriftRun r;
  const double minute = 60.0 * kRate;
  while (next_pull < minute) {
    if (next_push <= next_pull) {
      for (size_t i = 0; i < 882; ++i, ++produced) {
        auto v = static_cast<int16_t>(8000 * std::sin(static_cast<double>(produced) * 2 * 3.14159265 * 440 / kRate));
        block[2 * i] = block[2 * i + 1] = v;
      }
      audio.push(block.data(), 882);
      noise = noise * 1103515245 + 12345;
      double jitter = (static_cast<double>(noise >> 16 & 0xFF) - 127.5) / 127.5 * 0.004 * kRate;  // +-4 ms
      next_push += 882 / (1.0 + drift) + jitter * 0.1;
      continue;
    }
    uint64_t before = audio.underruns();
    audio.pull(out.data(), 1024);
    r.silent_blocks += audio.underruns() - before;
    next_pull += 1024;
    if (next_pull > 10.0 * kRate) {
      r.lowest = std::min(r.lowest, audio.queued());
      r.highest = std::max(r.highest, audio.queued());
    }
  }
  r.dropped = audio.frames_dropped();
  r.ratio = audio.ratio();
  return r;
}

// With the host's clock a few tenths of a percent off the card's, the rate control keeps
// the ring near the latency: nothing dropped, no silent block; without it the ring runs
// into its cut or dry. The figures are printed for the record.
TEST_F(SdlAudioTest, RateControlAbsorbsClockDrift) {
  for (double drift : {-0.004, -0.002, 0.002, 0.004}) {
    DriftRun off = run_drift(drift, false);
    DriftRun on = run_drift(drift, true);
    std::printf(
        "drift=%+.1f%% control=off dropped=%llu silent_blocks=%llu | control=on dropped=%llu "
        "silent_blocks=%llu fill=%zu..%zu ratio=%.5f\n",
        drift * 100, static_cast<unsigned long long>(off.dropped), static_cast<unsigned long long>(off.silent_blocks),
        static_cast<unsigned long long>(on.dropped), static_cast<unsigned long long>(on.silent_blocks), on.lowest,
        on.highest, on.ratio);
    if (std::abs(drift) > 0.003) {
      EXPECT_GT(off.dropped + off.silent_blocks, 0u) << drift;
    }
    EXPECT_EQ(on.dropped, 0u) << drift;
    EXPECT_EQ(on.silent_blocks, 0u) << drift;
    // The fill stays well inside the ring, and the ratio leans against the drift.
    EXPECT_GT(on.lowest, 8820u / 4) << drift;
    EXPECT_LT(on.highest, 8820u * 7 / 4) << drift;
    EXPECT_LT((on.ratio - 1.0) * drift, 0.0) << drift;
  }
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
