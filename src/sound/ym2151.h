#pragma once
// YM2151 (OPM) synthesis: eight channels of four operators, computed one output sample per
// 64 clocks of the chip (62.5 kHz on the X68000's 4 MHz), as the chip does it: a log-sine
// and exponent table pair per operator, a counter-driven envelope generator clocked every
// third sample, the LFO with its four waveforms and the noise generator of channel 8.
//
// The record is plain data (it lives inside the machine record and is cleared with it);
// a cleared record is a chip after reset with every key off.

#include <cstdint>

namespace koru {

inline constexpr int kOpmSampleRate = 62500;  // 4 MHz / 64

struct Ym2151Operator {
  uint32_t phase;       // one cycle is 2^32; the top 10 bits address the sine
  uint32_t phase_step;  // per sample, without the LFO's pitch modulation
  int32_t att;          // envelope attenuation, 0 (loud) to 1023, 0.09375 dB per step
  uint8_t state;        // envelope phase (Ym2151EnvState)
  uint8_t keyed;        // 1 between key on and key off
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
  int32_t lfo_am;  // 0-254 after AMD
  int32_t lfo_pm;  // -128..126 after PMD
  uint8_t noise_on, nfrq;
  uint32_t noise_lfsr;
  uint32_t noise_count;
};

// Chip reset: every register 0, every key off, silence.
void ym2151_reset(Ym2151& chip);
// One register write.
void ym2151_write(Ym2151& chip, uint8_t reg, uint8_t value);
// Computes n samples, adding each to the stereo pairs at out (left, right, ...). One
// operator's full scale is +-8168.
void ym2151_render(Ym2151& chip, int32_t* out, int n);
// True when no operator makes a sound (every envelope at its end), so rendering may be
// skipped while nothing is keyed on.
bool ym2151_silent(const Ym2151& chip);

}  // namespace koru
