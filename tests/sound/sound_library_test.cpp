// The built-in sound library's output: pitch and sides at the output rate, no aliasing,
// determinism.

#include "sound/x68sound.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/sound_fixture.h"
#include "support/wave_measure.h"

namespace koru::test {
namespace {

// A sine on channel 0: connection 7, only C2 open at full level, fastest attack.
void sine_voice(uint8_t outputs, uint8_t kc, uint8_t mul = 1) {
  auto opm = [](uint32_t r, uint32_t v) {
    bus_write8(0xE90001, r);
    bus_write8(0xE90003, v);
  };
  opm(0x20, static_cast<uint32_t>(outputs | 7));
  opm(0x28, kc);
  opm(0x30, 0);
  for (uint32_t s = 0; s < 32; s += 8) {
    opm(0x40 + s, s == 24 ? mul : 1);
    opm(0x60 + s, s == 24 ? 0 : 0x7F);
    opm(0x80 + s, 0x1F);
    opm(0xE0 + s, 0x0F);
  }
  opm(0x08, 0x40);  // key on C2
}

using SoundLibraryTest = SoundTest;

// Through the OPM port, the synthesis and the rate conversion: A4 at 4 MHz sounds at
// 491.7 Hz within a cent on the 44.1 kHz output, on the sides the RL bits choose.
TEST_F(SoundLibraryTest, PitchAndSidesAtTheOutputRate) {
  sine_voice(0x80, 0x4A);  // right only
  run_seconds(1.0);
  EXPECT_EQ(host.audio_rate, 44100u);
  EXPECT_NEAR(host.audio.size() / 2.0, 44100, 50);
  std::vector<double> right = output(1);
  right.erase(right.begin(), right.begin() + 100);
  double hz = measure_frequency(right, 44100);
  EXPECT_NEAR(1200 * std::log2(hz / (440.0 * 4000000 / 3579545)), 0.0, 1.0) << hz;
  EXPECT_NEAR(peak(right), 8168, 100);
  EXPECT_EQ(peak(output(0)), 0.0);
}

// A tone above the output's Nyquist frequency (28 kHz, well inside the synthesis band)
// is filtered out instead of folding back to 16 kHz.
TEST_F(SoundLibraryTest, RateConversionRemovesWhatWouldAlias) {
  sine_voice(0xC0, 0x7E, 6);  // C8 x 6
  run_seconds(0.25);
  std::vector<double> left = output(0);
  left.erase(left.begin(), left.begin() + 200);
  const double tone = 491.67 * std::exp2((95 - 56) / 12.0) * 6;
  const double folded = magnitude_at(left, 44100, 44100 - tone);
  EXPECT_LT(folded / (8168 * left.size() / 4.0), 0.0003);  // below -70 dB
}

// The same register writes at the same emulated times give the same samples.
TEST_F(SoundLibraryTest, OutputIsDeterministic) {
  auto play = [this] {
    host.audio.clear();
    select_fm_backend(0);
    select_fm_backend(4);
    sine_voice(0xC0, 0x3A);
    run_seconds(0.1);
    opm(0x28, 0x5C);
    run_seconds(0.1);
    return host.audio;
  };
  std::vector<int16_t> first = play();
  ASSERT_GT(first.size(), 8000u);
  EXPECT_EQ(play(), first);
}

// The busy flag rises with a data write and falls after one or two samples (16-32 us).
TEST_F(SoundLibraryTest, BusyFlagAfterADataWrite) {
  run_cycles(1000);
  EXPECT_EQ(bus_read8(0xE90003) & 0x80, 0u);
  opm(0x28, 0x4A);
  EXPECT_EQ(bus_read8(0xE90003) & 0x80, 0x80u);
  run_cycles(static_cast<uint64_t>(2 * cycles_per_sample()) + 1);
  EXPECT_EQ(bus_read8(0xE90003) & 0x80, 0u);
}

// FM 0: the OPM's timers run but nothing is heard or produced.
TEST_F(SoundLibraryTest, FmZeroIsSilent) {
  select_fm_backend(0);
  EXPECT_EQ(machine.opm.fm_mode, 0);
  sine_voice(0xC0, 0x4A);
  run_seconds(0.1);
  EXPECT_TRUE(host.audio.empty());
  EXPECT_EQ(bus_read8(0xE90003) & 0x80, 0u);
}

}  // namespace
}  // namespace koru::test
