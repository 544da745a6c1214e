// The YM2151 synthesis: pitch, levels, key on and off, the envelope's rates.

#include "sound/ym2151.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "support/wave_measure.h"

namespace koru::test {
namespace {

// One channel set up as a plain sine: connection 7 (every operator a carrier), every
// operator silent (TL 127) except those a test opens, fastest attack, no decay.
class Ym2151Test : public ::testing::Test {
 protected:
  void SetUp() override { ym2151_reset(chip); }

  void w(uint8_t r, uint8_t v) { ym2151_write(chip, r, v); }

  // Slot offsets within an operator register group.
  static constexpr uint8_t kM1 = 0, kM2 = 8, kC1 = 16, kC2 = 24;

  void voice(int ch, uint8_t con, uint8_t kc, uint8_t kf = 0) {
    w(0x20 + ch, static_cast<uint8_t>(0xC0 | con));
    w(0x28 + ch, kc);
    w(0x30 + ch, static_cast<uint8_t>(kf << 2));
    w(0x38 + ch, 0);
    for (uint8_t s : {kM1, kM2, kC1, kC2}) {
      w(0x40 + s + ch, 0x01);  // DT1 0, MUL 1
      w(0x60 + s + ch, 0x7F);  // silent
      w(0x80 + s + ch, 0x1F);  // KS 0, AR 31
      w(0xA0 + s + ch, 0x00);  // D1R 0
      w(0xC0 + s + ch, 0x00);  // DT2 0, D2R 0
      w(0xE0 + s + ch, 0x0F);  // D1L 0, RR 15
    }
  }
  void level(int ch, uint8_t slot, uint8_t tl) { w(0x60 + slot + ch, tl); }
  void key(int ch, uint8_t slots) { w(0x08, static_cast<uint8_t>(slots << 3 | ch)); }

  // Renders n samples; returns the left channel.
  std::vector<double> render(int n) {
    std::vector<int32_t> buf(2 * static_cast<size_t>(n), 0);
    ym2151_render(chip, buf.data(), n);
    std::vector<double> left(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) left[static_cast<size_t>(i)] = buf[2 * static_cast<size_t>(i)];
    return left;
  }

  Ym2151 chip;
};

// The note's frequency on a 4 MHz chip: key code 0x4A (A4) is 440 Hz on 3.579545 MHz;
// notes 0-2, 4-6, 8-10, 12-14 of an octave are C#..C, the key fraction 1/64 semitone.
double expected_hz(int kc, int kf, double factor = 1.0) {
  int note = kc & 15;
  int semitone = (kc >> 4) * 12 + note - note / 4;
  double a4 = 4 * 12 + 8;
  return 440.0 * (4000000.0 / 3579545.0) * std::exp2((semitone - a4 + kf / 64.0) / 12.0) * factor;
}

double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

// A sine operator sounds at the pitch of KC and KF within a cent, with MUL and DT2
// applied on top.
TEST_F(Ym2151Test, PitchFollowsKeyCodeAndFraction) {
  struct Case {
    int kc, kf, mul, dt2;
    double factor;
  } cases[] = {
      {0x4A, 0, 1, 0, 1.0},
      {0x4A, 32, 1, 0, 1.0},
      {0x20, 0, 1, 0, 1.0},
      {0x6E, 63, 1, 0, 1.0},
      {0x3D, 10, 0, 0, 0.5},
      {0x3D, 10, 3, 0, 3.0},
      {0x30, 0, 1, 1, std::exp2(384.0 / 768.0)},
      {0x30, 0, 1, 3, std::exp2(608.0 / 768.0)},
  };
  for (const Case& c : cases) {
    ym2151_reset(chip);
    voice(0, 7, static_cast<uint8_t>(c.kc), static_cast<uint8_t>(c.kf));
    w(0x40 + kC2, static_cast<uint8_t>(c.mul));
    w(0xC0 + kC2, static_cast<uint8_t>(c.dt2 << 6));
    level(0, kC2, 0);
    key(0, 0x8);
    std::vector<double> wave = render(kOpmSampleRate);
    double hz = measure_frequency(wave, kOpmSampleRate);
    EXPECT_NEAR(cents(hz, expected_hz(c.kc, c.kf, c.factor)), 0.0, 1.0)
        << "kc " << c.kc << " kf " << c.kf << " mul " << c.mul << " dt2 " << c.dt2 << ": " << hz << " Hz";
  }
}

// Full scale of one operator is +-8168; TL lowers it by 0.75 dB per step.
TEST_F(Ym2151Test, TotalLevelAttenuates) {
  voice(0, 7, 0x4A);
  level(0, kC2, 0);
  key(0, 0x8);
  double full = peak(render(4000));
  EXPECT_NEAR(full, 8168, 40);
  level(0, kC2, 16);  // 12 dB
  double lower = peak(render(4000));
  EXPECT_NEAR(20 * std::log10(full / lower), 12.0, 0.2);
}

// Key on starts the operator at phase 0 (AR 31 reaches full level at once); key off
// starts the release; a key-on of only some operators leaves the others silent.
TEST_F(Ym2151Test, KeyOnAndOffPerOperator) {
  voice(0, 7, 0x4A);
  level(0, kM1, 0);
  level(0, kC2, 0);
  EXPECT_EQ(peak(render(1000)), 0.0);
  key(0, 0x1);  // M1 only
  std::vector<double> on = render(2000);
  EXPECT_NEAR(on[0], 0.0, 100.0);  // phase 0 of the sine
  EXPECT_GT(peak(on), 8000);
  key(0, 0x0);
  render(kOpmSampleRate / 10);  // RR 15 ends well within 100 ms
  EXPECT_EQ(peak(render(1000)), 0.0);
  key(0, 0x9);  // M1 and C2 keyed together: two sines in phase
  EXPECT_GT(peak(render(2000)), 16000);
}

// Envelope rates by the chip's counter: an effective rate r below 48 steps every
// 2^(11 - r/4)-th envelope clock (one clock per 3 samples) with 4-7 steps of 8 by r's
// low bits. The release from full level to -48 dB (512 steps) therefore takes
// 512 x 8 / pattern x 2^shift x 3 samples (rates fast enough that one step is a small
// part of a millisecond).
TEST_F(Ym2151Test, ReleaseTimeFollowsTheRateTable) {
  struct Case {
    uint8_t rr;  // effective rate 4 RR + 2 + KC/8 (KS 0); KC 0x4A adds 2
  } cases[] = {{8}, {9}, {10}};
  for (const Case& c : cases) {
    ym2151_reset(chip);
    voice(0, 7, 0x4A);
    w(0xE0 + kC2, c.rr);
    w(0x40 + kC2, 4);  // MUL 4: a period of 0.5 ms resolves the envelope finely
    level(0, kC2, 0);
    key(0, 0x8);
    render(1000);
    key(0, 0x0);
    std::vector<double> wave = render(kOpmSampleRate * 2);
    int rate = 4 * c.rr + 2 + 2;
    int shift = 11 - rate / 4;
    static constexpr int kSteps[4] = {4, 5, 6, 7};  // of 8 clocks in a pattern
    double expected_samples = 512.0 * 8 / kSteps[rate & 3] * (1 << shift) * 3;
    double measured = time_to_fall(wave, 8168.0 / 256.0);  // -48 dB
    EXPECT_NEAR(measured / kOpmSampleRate * 1000, expected_samples / kOpmSampleRate * 1000, 1.0) << "RR " << int{c.rr};
  }
}

// The attack follows att += (~att x inc) / 16 on the same counter; AR 31 is immediate.
// First decay stops at D1L (3 dB steps), where the second decay takes over.
TEST_F(Ym2151Test, AttackAndFirstDecayToSustainLevel) {
  voice(0, 7, 0x4A);
  w(0x80 + kC2, 0x0C);  // AR 12: rate 24 + 2
  w(0x40 + kC2, 4);
  level(0, kC2, 0);
  key(0, 0x8);
  std::vector<double> wave = render(kOpmSampleRate / 2);
  // The same counter rule worked through: the level reaches 12 steps (1.1 dB) after this
  // many clocks.
  int att = 1023, clocks = 0;
  static constexpr int kPattern[8] = {0, 1, 1, 1, 0, 1, 1, 1};  // rate 26: low bits 2
  while (att > 12) {
    ++clocks;
    if (clocks & ((1 << (11 - 26 / 4)) - 1)) continue;
    att += (~att * kPattern[(clocks >> (11 - 26 / 4)) & 7]) >> 4;
  }
  double expected_ms = clocks * 3.0 / kOpmSampleRate * 1000;
  double measured_ms = time_to_rise(wave, 8168.0 * std::pow(10.0, -12.5 * 0.09375 / 20)) / kOpmSampleRate * 1000;
  EXPECT_NEAR(measured_ms, expected_ms, 1.0);

  ym2151_reset(chip);
  voice(0, 7, 0x4A);
  w(0xA0 + kC2, 0x1F);  // D1R 31: down to D1L at once
  w(0xE0 + kC2, 0x4F);  // D1L 4: 12 dB
  level(0, kC2, 0);
  key(0, 0x8);
  render(2000);
  EXPECT_NEAR(20 * std::log10(8168.0 / peak(render(2000))), 12.0, 0.3);
}

// Each connection on a two-operator case: the modulator, alone, is heard only where it
// is a carrier; modulating a carrier puts energy at the second harmonic.
TEST_F(Ym2151Test, EightConnections) {
  struct Case {
    uint8_t con;
    uint8_t modulator, carrier;  // slot offsets
    bool modulator_heard;
  } cases[] = {
      {0, kM2, kC2, false}, {1, kM2, kC2, false}, {2, kM1, kC2, false}, {3, kC1, kC2, false},
      {4, kM1, kC1, false}, {5, kM1, kM2, false}, {6, kM1, kC1, false}, {7, kM1, kC2, true},
  };
  const int n = 8192;
  const double f = expected_hz(0x4A, 0);
  for (const Case& c : cases) {
    ym2151_reset(chip);
    voice(0, c.con, 0x4A);
    level(0, c.modulator, 0);
    key(0, 0xF);
    double alone = peak(render(n));
    EXPECT_EQ(alone > 1000, c.modulator_heard) << "con " << int{c.con};

    ym2151_reset(chip);
    voice(0, c.con, 0x4A);
    level(0, c.carrier, 0);
    level(0, c.modulator, 24);
    key(0, 0xF);
    std::vector<double> wave = render(n);
    double h1 = magnitude_at(wave, kOpmSampleRate, f), h2 = magnitude_at(wave, kOpmSampleRate, 2 * f);
    if (c.modulator_heard) {
      EXPECT_LT(h2 / h1, 0.01) << "con 7 adds, it does not modulate";
    } else {
      EXPECT_GT(h2 / h1, 0.05) << "con " << int{c.con};
    }
  }
}

// Feedback on M1 turns its sine towards a saw: harmonics grow with FB.
TEST_F(Ym2151Test, FeedbackAddsHarmonics) {
  const double f = expected_hz(0x4A, 0);
  double previous = 0;
  for (uint8_t fb : {0, 3, 6}) {
    ym2151_reset(chip);
    voice(0, 7, 0x4A);
    w(0x20, static_cast<uint8_t>(0xC0 | fb << 3 | 7));
    level(0, kM1, 0);
    key(0, 0x1);
    std::vector<double> wave = render(8192);
    double ratio = magnitude_at(wave, kOpmSampleRate, 2 * f) / magnitude_at(wave, kOpmSampleRate, f);
    if (fb == 0) {
      EXPECT_LT(ratio, 0.01);
    } else {
      EXPECT_GT(ratio, previous + 0.05) << "FB " << int{fb};
    }
    previous = ratio;
  }
}

// LFO amplitude modulation: with the square wave, AMS 1 and AMD 127 the level swings by
// 23.8 dB (254 steps); pitch modulation with PMS 5 and PMD 127 by +-100 cents.
TEST_F(Ym2151Test, LfoDepth) {
  voice(0, 7, 0x4A);
  w(0x18, 0xA0);        // LFRQ: about 3.7 Hz on 4 MHz, a cycle of 17000 samples
  w(0x1B, 1);           // square
  w(0x19, 0x7F);        // AMD 127
  w(0x38, 0x01);        // AMS 1
  w(0xA0 + kC2, 0x80);  // AMS-EN
  level(0, kC2, 0);
  key(0, 0x8);
  // One LFO cycle: 2^32 / ((16 + 0) << 10 << 2) samples.
  const int cycle = static_cast<int>((1ull << 32) / (16u << 12));
  std::vector<double> wave = render(cycle);
  double loud = peak(std::vector<double>(wave.begin() + cycle / 2 + 100, wave.end() - 100));
  double soft = peak(std::vector<double>(wave.begin() + 100, wave.begin() + cycle / 2 - 100));
  EXPECT_NEAR(20 * std::log10(loud / soft), 254 * 0.09375, 0.3);

  ym2151_reset(chip);
  voice(0, 7, 0x4A);
  w(0x18, 0xA0);
  w(0x1B, 1);
  w(0x19, 0xFF);  // PMD 127
  w(0x38, 0x50);  // PMS 5
  level(0, kC2, 0);
  key(0, 0x8);
  wave = render(cycle);
  const double f = expected_hz(0x4A, 0);
  double up =
      measure_frequency(std::vector<double>(wave.begin() + 200, wave.begin() + cycle / 2 - 200), kOpmSampleRate);
  double down =
      measure_frequency(std::vector<double>(wave.begin() + cycle / 2 + 200, wave.end() - 200), kOpmSampleRate);
  EXPECT_NEAR(cents(up, f), 100.0 * 127 / 128, 2.0);
  EXPECT_NEAR(cents(down, f), -100.0 * 127 / 128, 2.0);
}

// Noise replaces channel 8's C2: no pitch, its brightness set by NFRQ. The level is the
// C2's attenuation inverted and doubled (+-2046 at TL 0, 12 dB below a full sine), linear
// in the attenuation: TL and the envelope lower it by 2 per attenuation step (0.09375
// dB), not by that many decibels.
TEST_F(Ym2151Test, NoiseOnChannel8) {
  voice(7, 7, 0x4A);
  level(7, kC2, 0);
  w(0x0F, 0x80 | 31);
  key(7, 0x8);
  std::vector<double> bright = render(16384);
  EXPECT_NEAR(rms(bright), 2046, 1);
  EXPECT_EQ(peak(bright), 2046);
  const double f = expected_hz(0x4A, 0);
  EXPECT_LT(magnitude_at(bright, kOpmSampleRate, f), 0.05 * rms(bright) * bright.size() / 2);
  w(0x0F, 0x80 | 4);
  std::vector<double> dull = render(16384);
  EXPECT_GT(crossing_rate(bright), 4 * crossing_rate(dull));
  w(0x0F, 0x00);  // noise off: the sine again
  std::vector<double> sine = render(16384);
  EXPECT_NEAR(cents(measure_frequency(sine, kOpmSampleRate), f), 0.0, 1.0);
  EXPECT_NEAR(peak(sine), 8168, 40);
}

// The first thousand bits after a reset are as balanced as any (no rumble at the first
// noise): at NFRQ 0, 16384 samples hold 1024 bits.
TEST_F(Ym2151Test, NoiseIsBalancedFromTheReset) {
  voice(7, 7, 0x4A);
  level(7, kC2, 0);
  w(0x0F, 0x80);
  key(7, 0x8);
  std::vector<double> x = render(16384);
  double mean = 0;
  for (double v : x) mean += v / static_cast<double>(x.size());
  EXPECT_LT(std::fabs(mean), 2046 * 0.05);
}

TEST_F(Ym2151Test, NoiseLevelIsLinearInTheAttenuation) {
  struct Case {
    uint8_t tl;
    uint8_t d1l;   // the first decay (D1R 31) stops this many 3 dB steps down
    double level;  // (1023 - attenuation) x 2
  } cases[] = {
      {0x00, 0, 2046}, {0x20, 0, 1534}, {0x40, 0, 1022}, {0x60, 0, 510},
      {0x7F, 0, 14},   {0x00, 8, 1534}, {0x20, 8, 1022},
  };
  for (const Case& c : cases) {
    ym2151_reset(chip);
    voice(7, 7, 0x4A);
    level(7, kC2, c.tl);
    w(0xA0 + kC2 + 7, 0x1F);
    w(0xE0 + kC2 + 7, static_cast<uint8_t>(c.d1l << 4 | 0x0F));
    w(0x0F, 0x80 | 31);
    key(7, 0x8);
    render(2000);  // the first decay reaches D1L
    std::vector<double> noise = render(8192);
    EXPECT_NEAR(rms(noise), c.level, 0.5) << "TL " << int{c.tl} << " D1L " << int{c.d1l};
    EXPECT_NEAR(20 * std::log10(rms(noise) / 8168), 20 * std::log10(c.level / 8168), 0.05);
  }
}

// The noise generator holds each of its bits for 32 x (32 - NFRQ) clocks of the chip:
// its spectrum falls to nothing at 4 MHz / (32 x (32 - NFRQ)) and its multiples, and
// follows sinc^2 of the frequency times the hold below that, as random bits do (from
// the first sample after a reset on).
TEST_F(Ym2151Test, NoiseSpectrumFollowsNfrq) {
  for (int nfrq : {0, 16, 24}) {
    ym2151_reset(chip);
    voice(7, 7, 0x4A);
    level(7, kC2, 0);
    w(0x0F, static_cast<uint8_t>(0x80 | nfrq));
    key(7, 0x8);
    const double hold = 32.0 * (32 - nfrq) / 64.0;  // samples per bit
    const double null = kOpmSampleRate / hold;
    auto sinc2 = [hold](double hz) {
      double a = M_PI * hz * hold / kOpmSampleRate;
      return std::pow(std::sin(a) / a, 2);
    };
    double at_null = 0, half = 0, low = 0;
    for (int segment = 0; segment < 48; ++segment) {
      std::vector<double> x = render(4096);
      // Three bins a few apart at each place, for a steadier estimate.
      auto power = [&](double hz) {
        double p = 0;
        for (double d : {-60.0, 0.0, 60.0}) p += std::pow(magnitude_at(x, kOpmSampleRate, hz + d), 2);
        return p;
      };
      at_null += power(null);
      half += power(null / 2);
      low += power(null / 8);
    }
    EXPECT_LT(at_null / low, 0.02) << "NFRQ " << nfrq;
    EXPECT_NEAR(half / low, sinc2(null / 2) / sinc2(null / 8), 0.1) << "NFRQ " << nfrq;
  }
}

// CSM: timer A's overflow keys every operator of every channel on for one sample; with
// the fastest attack that sounds the full level at once, then the release follows. An
// operator that register 0x08 holds on goes on as if nothing happened.
TEST_F(Ym2151Test, CsmKeyOnSoundsEveryOperatorForASample) {
  for (int ch : {0, 3, 7}) {
    for (uint8_t slot : {kM1, kM2, kC1, kC2}) {
      ym2151_reset(chip);
      voice(ch, 7, 0x4A);
      level(ch, slot, 0);
      w(static_cast<uint8_t>(0xE0 + slot + ch), 0x0A);  // RR 10: -48 dB after 3072 samples
      EXPECT_EQ(peak(render(500)), 0.0);
      ym2151_csm_key_on(chip);
      std::vector<double> burst = render(8000);
      // The sine's first peak, a quarter cycle (32 samples) in: the release has taken 0.5 dB.
      EXPECT_NEAR(peak(std::vector<double>(burst.begin(), burst.begin() + 40)), 7740, 60) << ch << " " << int{slot};
      EXPECT_EQ(peak(std::vector<double>(burst.begin() + 7000, burst.end())), 0.0) << ch << " " << int{slot};
    }
  }

  // Held on by register 0x08: the same samples as without the CSM key-on.
  auto held = [this](bool csm) {
    ym2151_reset(chip);
    voice(2, 7, 0x4A);
    level(2, kC2, 0);
    key(2, 0x8);
    render(777);
    if (csm) ym2151_csm_key_on(chip);
    return render(3000);
  };
  EXPECT_EQ(held(true), held(false));

  // A slower attack moves only as far as one sample's envelope clock takes it: then it is
  // released and stays all but silent.
  ym2151_reset(chip);
  voice(0, 7, 0x4A);
  w(0x80 + kC2, 0x0A);  // AR 10
  level(0, kC2, 0);
  ym2151_csm_key_on(chip);
  EXPECT_LT(peak(render(4000)), 100);
}

}  // namespace
}  // namespace koru::test
