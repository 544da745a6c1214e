// What the OPM's timers and noise sound like at the output: notes paced by timer B,
// CSM bursts on timer A, and the noise channel's level, measured on the captured wave.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/sound_fixture.h"
#include "support/wave_measure.h"

namespace koru::test {
namespace {

class OpmCaptureTest : public SoundTest {
 protected:
  // Channel c: connection 7, only C2 open (TL `tl`), fastest attack, RR 15, both sides.
  static void voice(uint32_t c, uint32_t kc, uint32_t mul, uint32_t tl) {
    opm(0x20 + c, 0xC7);
    opm(0x28 + c, kc);
    opm(0x30 + c, 0);
    for (uint32_t s = 0; s < 32; s += 8) {
      opm(0x40 + s + c, s == 24 ? mul : 1);
      opm(0x60 + s + c, s == 24 ? tl : 0x7F);
      opm(0x80 + s + c, 0x1F);
      opm(0xA0 + s + c, 0);
      opm(0xC0 + s + c, 0);
      opm(0xE0 + s + c, 0x0F);
    }
  }

  // Where the sound starts: the first sample at or above half of `level` after at least
  // `quiet` samples below that, in seconds.
  static std::vector<double> onsets(const std::vector<double>& x, double level, int quiet) {
    std::vector<double> at;
    int below = quiet;
    for (size_t i = 0; i < x.size(); ++i) {
      if (std::fabs(x[i]) < level / 2) {
        ++below;
        continue;
      }
      if (below >= quiet) at.push_back(static_cast<double>(i) / 44100);
      below = 0;
    }
    return at;
  }
  static double mean_spacing(const std::vector<double>& at) {
    return at.size() < 2 ? 0 : (at.back() - at.front()) / static_cast<double>(at.size() - 1);
  }
};

// A driver's view of timer B: polling the status every 5 us, it opens channel 0 at one
// overflow and closes it at the next (TL 0, then 127). The tone therefore starts every
// second period: 2 x (256 - CLKB) x 256 us.
TEST_F(OpmCaptureTest, NotesPacedByTimerBFollowTheChipsPeriod) {
  struct Case {
    uint32_t clkb;
    double period_ms;
  } cases[] = {{0x00, 65.536}, {0xC0, 16.384}, {0xF0, 4.096}};
  for (const Case& c : cases) {
    voice(0, 0x7E, 2, 0x7F);  // about 9.4 kHz: the level shows within a few samples
    opm(0x08, 0x40);
    run_seconds(0.01);  // what the case before left in the rate converter
    host.audio.clear();
    opm(0x12, c.clkb);
    opm(0x14, 0x3A);  // load B, IRQ enable B, clear both flags
    const uint64_t poll = 50;
    const uint64_t end = static_cast<uint64_t>(c.period_ms * 24 / 1000 * 62500 * cycles_per_sample());
    bool open = false;
    for (uint64_t t = 0; t < end; t += poll) {
      run_cycles(poll);
      if (bus_read8(0xE90003) & 0x02) {
        opm(0x14, 0x2A);
        open = !open;
        opm(0x78, open ? 0 : 0x7F);
      }
    }
    opm(0x14, 0x30);
    std::vector<double> at = onsets(output(0), 8168, static_cast<int>(c.period_ms * 44.1 / 2));
    ASSERT_GE(at.size(), 8u) << "CLKB " << c.clkb;
    EXPECT_NEAR(mean_spacing(at) * 1000 / 2, c.period_ms, c.period_ms * 0.001) << "CLKB " << c.clkb;
  }
}

// With CSM on (register 0x14 bit 7), every timer A overflow keys the channels on for a
// moment: channel 5, never keyed by register 0x08, sounds a burst (AR 31, RR 15) each
// period of 16 us x (1024 - CLKA). Without CSM the same registers stay silent.
TEST_F(OpmCaptureTest, CsmSoundsABurstAtEveryTimerAOverflow) {
  struct Case {
    uint32_t clka;
    double period_ms;
  } cases[] = {{0x000, 16.384}, {0x200, 8.192}, {0x300, 4.096}};
  for (const Case& c : cases) {
    run_seconds(0.01);
    host.audio.clear();
    voice(5, 0x7E, 2, 0);
    opm(0x10, c.clka >> 2);
    opm(0x11, c.clka & 3);
    opm(0x14, 0x85);  // CSM, load A, IRQ enable A
    run_seconds(c.period_ms * 30 / 1000);
    opm(0x14, 0x30);
    std::vector<double> x = output(0);
    EXPECT_NEAR(peak(x), 8168, 150);
    // The release (rate 62 and up) takes the burst below a tenth within 1.5 ms.
    std::vector<double> at = onsets(x, 8168, static_cast<int>(44.1 * 2));
    ASSERT_GE(at.size(), 20u) << "CLKA " << c.clka;
    EXPECT_NEAR(mean_spacing(at) * 1000, c.period_ms, c.period_ms * 0.002) << "CLKA " << c.clka;
  }

  run_seconds(0.01);
  host.audio.clear();
  opm(0x14, 0x05);
  run_seconds(0.1);
  EXPECT_EQ(peak(output(0)), 0.0);
  opm(0x14, 0x30);
}

// A channel that register 0x08 holds on is not released by the CSM key-on: its tone goes
// on without a gap while a CSM timer runs.
TEST_F(OpmCaptureTest, CsmLeavesAHeldChannelSounding) {
  voice(2, 0x4A, 1, 0);
  opm(0x08, 0x42);
  opm(0x10, 0x80);
  opm(0x14, 0x81);  // CSM every 8.192 ms
  run_seconds(0.2);
  std::vector<double> x = output(0);
  for (size_t from = 1000; from + 400 < x.size(); from += 400) {  // 9 ms windows, each over 4 cycles
    ASSERT_GT(peak(std::vector<double>(x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(from) + 400)),
              8000)
        << from;
  }
}

// Channel 8's noise at the output: +-2046 at TL 0 (12 dB below a full sine), 1022 at TL
// 0x40: half, not 48 dB down. NFRQ 0 keeps the noise well inside the output's band.
TEST_F(OpmCaptureTest, NoiseLevelAtTheOutput) {
  struct Case {
    uint32_t tl;
    double rms;
  } cases[] = {{0x00, 2046}, {0x20, 1534}, {0x40, 1022}};
  for (const Case& c : cases) {
    host.audio.clear();
    voice(7, 0x4A, 1, c.tl);
    opm(0x0F, 0x80);
    opm(0x08, 0x47);
    run_seconds(0.5);
    std::vector<double> x = output(1);
    x.erase(x.begin(), x.begin() + 2000);
    EXPECT_NEAR(rms(x) / c.rms, 1.0, 0.03) << "TL " << c.tl << ": " << rms(x);
    opm(0x08, 0x07);
  }
}

}  // namespace
}  // namespace koru::test
