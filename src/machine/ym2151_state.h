#pragma once
// The YM2151 synthesis record: plain data, a cleared record is a chip after reset.

#include <cstdint>

namespace koru {

inline constexpr int kOpmSampleRate = 62500;  // 4 MHz / 64

struct Ym2151Operator {
  uint32_t phase;       // one cycle is 2^32; the top 10 bits address the sine
  uint32_t phase_step;  // per sample, without the LFO's pitch modulation
  int32_t att;          // envelope attenuation, 0 (loud) to 1023, 0.09375 dB per step
  uint8_t state;        // envelope phase (Ym2151EnvState)
  uint8_t keyed;        // who holds the key on: bit 0 register 0x08, bit 1 a CSM key-on
  uint8_t rate[4];      // effective rates (0-63) of attack, first decay, second decay, release
  uint16_t sustain;     // attenuation at which the first decay ends
  uint16_t total;       // total level in attenuation steps
  uint8_t dt1, mul, dt2, ks, am_on;
  uint8_t ar, d1r, d2r, rr, d1l;
};

struct Ym2151Channel {
  uint8_t con;      // connection 0-7
  uint8_t fb;       // feedback of M1, 0 (none) to 7
  uint8_t outputs;  // bit 0 left, bit 1 right
  uint8_t kc, kf;   // key code and key fraction (6 bits)
  uint8_t pms, ams;
  int32_t m1_out[2];  // M1's last two outputs, for its feedback
  int32_t c1_out;     // C1's output of the previous sample (M2 is computed before C1)
  // The operators' phase steps under the LFO's pitch modulation, kept while the
  // modulation stays the same (the LFO's output changes far less often than samples).
  uint8_t pm_valid;
  int32_t pm_steps;
  uint32_t pm_step[4];  // M1, M2, C1, C2
};

struct Ym2151 {
  Ym2151Operator op[32];  // index = slot x 8 + channel; slots M1, M2, C1, C2 (register order)
  Ym2151Channel ch[8];
  uint32_t eg_divider;  // samples since the last envelope clock (0-2)
  uint32_t eg_counter;  // envelope clocks
  uint32_t lfo_phase;   // one LFO cycle is 2^32
  uint32_t lfo_random;  // the LFO's noise waveform
  uint8_t lfo_index;    // top 8 bits of the phase at the last step
  uint8_t lfrq, pmd, amd, lfo_wave, lfo_reset;
  int32_t lfo_am;     // 0-254 after AMD
  int32_t lfo_pm;     // -128..126 after PMD
  uint8_t csm_keyed;  // a CSM key-on holds every operator for the next sample
  uint8_t noise_on, nfrq;
  uint32_t noise_lfsr;
  uint32_t noise_count;
};

}  // namespace koru
