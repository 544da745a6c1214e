// The YM2151 synthesis: operator tables, pitch, envelopes, the LFO, noise, and the
// register writes that drive them.

#include "sound/ym2151.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace koru {
namespace {

enum Ym2151EnvState : uint8_t { kAttack, kDecay1, kDecay2, kRelease };

constexpr int32_t kMaxAtt = 1023;

// Operator slots in register order; the chip computes them in this order too, so M2 sees
// the C1 output of the sample before.
constexpr int kM1 = 0, kM2 = 8, kC1 = 16, kC2 = 24;

// Pitch is handled in 1/64 semitone steps (the key fraction's unit). The phase step of
// every step from the lowest note up is kept in one table; A4 (key code 0x4A, 440 Hz on a
// 3.579545 MHz chip) anchors it.
constexpr int kPitchSteps = (8 * 12 + 24) * 64;
constexpr int kPitchA4 = (4 * 12 + 8) * 64;

// DT2 raises the pitch by about 600, 781 and 950 cents.
constexpr int kDt2Steps[4] = {0, 384, 500, 608};

// DT1 adds to the phase step (in units of 2^-20 cycle per sample) by the 5-bit key code.
constexpr uint8_t kDt1[4][32] = {
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Depth of the pitch modulation at full LFO swing and PMD 127, by PMS: 0, 5, 10, 20, 50,
// 100, 400 and 700 cents, in 1/16 of a key fraction step.
constexpr int32_t kPmsDepth[8] = {0, 51, 102, 205, 512, 1024, 4096, 7168};

// Attenuation at which the log-sine plus attenuation yields no output at all.
constexpr uint32_t kPowSize = 13 * 256;
// The output table holds the positive half and, from kNegative on, the negative one; an
// index is the log-sine, kNegative for the negative half of the cycle, and the
// attenuation (at most kPowSize, everything from there on being silence).
constexpr uint32_t kNegative = 8192;

struct Tables {
  uint16_t logsin[256];        // -log2(sin) of a quarter wave, 8 fraction bits
  uint16_t wave_log[1024];     // the whole cycle: logsin by quarter, + kNegative in the negative half
  int16_t pow[kPowSize];       // 2^-(x/256) scaled to the operator's 13-bit magnitude
  int16_t out[2 * kNegative];  // pow with its sign, 0 from kPowSize on
  uint32_t pitch[kPitchSteps];
  uint8_t eg_shift[64];
  uint8_t eg_inc[64][8];

  Tables() {
    for (int i = 0; i < 256; ++i) {
      double s = std::sin((2 * i + 1) * M_PI / 1024.0);
      logsin[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
    }
    for (uint32_t i = 0; i < 1024; ++i) {
      uint32_t quarter = i & 0x100 ? ~i & 0xFF : i & 0xFF;
      wave_log[i] = static_cast<uint16_t>(logsin[quarter] + (i & 0x200 ? kNegative : 0));
    }
    for (uint32_t x = 0; x < kPowSize; ++x) {
      uint32_t mantissa = static_cast<uint32_t>(std::lround(std::exp2((255 - (x & 255)) / 256.0) * 1024.0));
      pow[x] = static_cast<int16_t>((mantissa << 2) >> (x >> 8));
    }
    for (uint32_t x = 0; x < kNegative; ++x) {
      out[x] = x < kPowSize ? pow[x] : 0;
      out[kNegative + x] = static_cast<int16_t>(-out[x]);
    }
    const double a4_step = 440.0 * 64.0 / 3579545.0;  // cycles per sample, clock independent
    for (int k = 0; k < kPitchSteps; ++k) {
      double step = a4_step * std::exp2((k - kPitchA4) / 768.0) * 4294967296.0;
      pitch[k] = static_cast<uint32_t>(std::llround(step) & 0xFFFFFFFFu);
    }
    // The envelope counter: a rate r below 48 steps on every 2^(11 - r/4)-th clock; from
    // 48 up every clock, with larger steps. The two low bits of the rate pick the pattern.
    static constexpr uint8_t kLow[4][8] = {
        {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
    static constexpr uint8_t kHigh[4][8] = {
        {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};
    for (int r = 0; r < 64; ++r) {
      eg_shift[r] = static_cast<uint8_t>(r < 44 ? 11 - (r >> 2) : 0);
      for (int j = 0; j < 8; ++j) {
        if (r < 2) {
          eg_inc[r][j] = 0;
        } else if (r < 48) {
          eg_inc[r][j] = kLow[r & 3][j];
        } else if (r < 60) {
          eg_inc[r][j] = static_cast<uint8_t>(kHigh[r & 3][j] << ((r >> 2) - 12));
        } else {
          eg_inc[r][j] = 8;
        }
      }
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

uint32_t phase_step(const Ym2151Channel& ch, const Ym2151Operator& op, int32_t pm_steps) {
  const Tables& t = tables();
  int note = ch.kc & 15;
  int octave = (ch.kc >> 4) & 7;
  int k = (octave * 12 + note - (note >> 2)) * 64 + ch.kf + kDt2Steps[op.dt2] + pm_steps;
  k = std::clamp(k, 0, kPitchSteps - 1);
  int64_t step = t.pitch[k];
  int32_t detune = kDt1[op.dt1 & 3][ch.kc >> 2];
  step += int64_t{op.dt1 & 4 ? -detune : detune} << 12;
  step = op.mul == 0 ? step / 2 : step * op.mul;
  return static_cast<uint32_t>(step);
}

void update_rates(Ym2151Operator& op, const Ym2151Channel& ch) {
  int scaled = (ch.kc >> 2) >> (3 - op.ks);
  auto effective = [scaled](int r) { return r == 0 ? 0 : std::min(63, r + scaled); };
  op.rate[kAttack] = static_cast<uint8_t>(effective(2 * op.ar));
  op.rate[kDecay1] = static_cast<uint8_t>(effective(2 * op.d1r));
  op.rate[kDecay2] = static_cast<uint8_t>(effective(2 * op.d2r));
  op.rate[kRelease] = static_cast<uint8_t>(effective(4 * op.rr + 2));
}

void update_channel_pitch(Ym2151& chip, int c) {
  chip.ch[c].pm_valid = 0;
  for (int s = 0; s < 32; s += 8) {
    Ym2151Operator& op = chip.op[s + c];
    op.phase_step = phase_step(chip.ch[c], op, 0);
    update_rates(op, chip.ch[c]);
  }
}

// Who holds an operator's key on: register 0x08, or a CSM key-on for one sample. The
// envelope starts its attack when the first of them keys it on and its release when the
// last lets go.
constexpr uint8_t kKeyRegister = 1, kKeyCsm = 2;

void key_on(Ym2151Operator& op, uint8_t by) {
  if (!op.keyed) {
    op.phase = 0;
    op.state = kAttack;
    if (op.rate[kAttack] >= 62) {
      op.att = 0;
      op.state = op.sustain == 0 ? kDecay2 : kDecay1;
    }
  }
  op.keyed |= by;
}

void key_off(Ym2151Operator& op, uint8_t by) {
  if (!op.keyed) return;
  op.keyed &= static_cast<uint8_t>(~by);
  if (!op.keyed) op.state = kRelease;
}

// One envelope clock of one operator, `counter` being the clock's number.
inline void envelope_op(const Tables& t, Ym2151Operator& op, uint32_t counter) {
  int r = op.rate[op.state];
  if (r == 0) return;
  if (op.state != kAttack && op.att >= kMaxAtt) return;
  uint32_t shift = t.eg_shift[r];
  if (counter & ((1u << shift) - 1)) return;
  int32_t inc = t.eg_inc[r][(counter >> shift) & 7];
  if (op.state == kAttack) {
    if (r >= 62) {
      op.att = 0;
    } else {
      op.att += (~op.att * inc) >> 4;
    }
    if (op.att <= 0) {
      op.att = 0;
      op.state = op.sustain == 0 ? kDecay2 : kDecay1;
    }
    return;
  }
  op.att = std::min(kMaxAtt, op.att + inc);
  if (op.state == kDecay1 && op.att >= op.sustain) op.state = kDecay2;
}

// The LFO: a phase that covers one cycle in 2^32, stepped every sample by a mantissa of
// 16-31 shifted by LFRQ's high nibble (0.0009 Hz to 59 Hz on a 4 MHz chip).
// The outputs depend on the top 8 bits of the phase alone; they are worked out again
// (lfo_output) when those change.
inline bool lfo_step(Ym2151& chip) {
  if (chip.lfo_reset) {
    chip.lfo_phase = 0;
  } else {
    chip.lfo_phase += ((16u + (chip.lfrq & 15)) << (chip.lfrq >> 4)) << 2;
  }
  uint8_t index = static_cast<uint8_t>(chip.lfo_phase >> 24);
  if (index == chip.lfo_index) return false;
  chip.lfo_index = index;
  // A 32-bit LCG is random enough for the noise waveform and keeps runs repeatable.
  chip.lfo_random = chip.lfo_random * 1103515245u + 12345u;
  return true;
}

// The LFO's amplitude and pitch outputs at its current step, after AMD and PMD.
void lfo_output(Ym2151& chip) {
  const uint8_t index = chip.lfo_index;
  if (chip.amd == 0 && chip.pmd == 0) {
    chip.lfo_am = 0;
    chip.lfo_pm = 0;
    return;
  }
  int32_t am = 0, pm = 0;
  const int32_t i = index;
  switch (chip.lfo_wave) {
    case 0:  // saw: amplitude falls, pitch rises
      am = 255 - i;
      pm = static_cast<int8_t>(index);
      break;
    case 1:  // square
      am = i < 128 ? 255 : 0;
      pm = i < 128 ? 127 : -128;
      break;
    case 2:  // triangle
      am = i < 128 ? 255 - 2 * i : 2 * i - 256;
      pm = i < 64 ? 2 * i : i < 192 ? 255 - 2 * i : 2 * i - 512;
      break;
    default: {  // noise
      uint8_t r = static_cast<uint8_t>(chip.lfo_random >> 24);
      am = r;
      pm = static_cast<int8_t>(r);
      break;
    }
  }
  chip.lfo_am = (am * chip.amd) >> 7;
  chip.lfo_pm = (pm * chip.pmd) >> 7;
}

// The noise generator's shift register after a reset: 8192 steps on from 1. The state 1
// ends the sequence's one run of 16 zeros, and the bits after it stay unbalanced for
// about a thousand steps, a rumble the first noise after a reset would begin with.
constexpr uint32_t kNoiseSeed = 0x1E992;

// The noise generator of channel 8's C2: a 17-bit shift register stepped at
// 4 MHz / (32 x (32 - NFRQ)), two steps per sample at most.
void noise_step(Ym2151& chip) {
  if (chip.noise_lfsr == 0) chip.noise_lfsr = kNoiseSeed;
  const uint32_t period = 32u - chip.nfrq;
  chip.noise_count += 2;
  while (chip.noise_count >= period) {
    chip.noise_count -= period;
    uint32_t bit = (chip.noise_lfsr ^ (chip.noise_lfsr >> 3)) & 1;
    chip.noise_lfsr = (chip.noise_lfsr >> 1) | (bit << 16);
  }
}

// Envelope, total level and, for operators with AMS-EN, the channel's share `am` of the
// LFO's amplitude modulation.
inline uint32_t attenuation(const Ym2151Operator& op, uint32_t am) {
  return static_cast<uint32_t>(op.att) + op.total + (am & (0u - op.am_on));
}

// The noise generator's output level under an operator's attenuation: the chip takes the
// attenuation's 10 bits inverted, doubled, as the magnitude (0-2046), linear in the
// attenuation instead of through the exponent table the sine goes through; so the noise
// is 12 dB below a full sine at TL 0 and falls by a 1024th of its full level per
// attenuation step.
inline int32_t noise_magnitude(const Ym2151Operator& op, uint32_t am) {
  return static_cast<int32_t>(kMaxAtt - std::min<uint32_t>(attenuation(op, am), kMaxAtt)) << 1;
}

// The output table from an operator's attenuation (in log-sine units) on, as wave()
// takes it: indexed by the log-sine alone, which keeps an addition off the path from
// one operator's output to the next one's.
inline const int16_t* wave_attenuation(const Tables& t, const Ym2151Operator& op, uint32_t am) {
  return t.out + std::min(attenuation(op, am) << 2, kPowSize);
}

// One operator's output for a phase offset in 1/1024 cycles and the table of
// wave_attenuation(); +-8168 at full scale.
inline int32_t wave(const Tables& t, uint32_t phase, int32_t offset, const int16_t* att) {
  return att[t.wave_log[((phase >> 22) + static_cast<uint32_t>(offset)) & 1023]];
}

// The envelope clocks an operator moves on are those whose number is a multiple of the
// mask + 1; ~0 for one that stays where it is until its next key on or off.
inline uint32_t envelope_mask(const Tables& t, const Ym2151Operator& op) {
  const int r = op.rate[op.state];
  if (r == 0 || (op.state != kAttack && op.att >= kMaxAtt)) return ~0u;
  return (1u << t.eg_shift[r]) - 1;
}

// What every channel of a block shares, sample by sample: the LFO's outputs, the noise
// bit, and the envelope clocks (0: none at this sample); the samples at which the LFO's
// outputs change (the first always among them) and those with an envelope clock, each
// list ending in kBlock; and the channels' sums by their outputs (none, left, right, both).
constexpr int kBlock = 256;
struct BlockInputs {
  int32_t am[kBlock];
  int32_t pm[kBlock];
  uint32_t eg[kBlock];
  int8_t noise[kBlock];
  int16_t lfo_at[kBlock + 1];
  int16_t eg_at[kBlock + 1];
  int32_t sum[4][kBlock];
};

// One channel with connection Con over a block, added to its outputs' sum. The
// operators' phases, steps and attenuations and the channel's feedback history are kept
// in locals through the block. Between the samples at which something changes (an
// envelope clock that moves one of the operators, a new LFO output where the channel uses
// it) the samples are computed without further checks: the steps change only with the
// LFO's pitch output, the attenuations only on an envelope clock or a new LFO amplitude.
// Where Noise is set, C2 is the noise generator instead of a sine.
template <int Con, bool Noise>
void render_channel(Ym2151& chip, const Tables& t, BlockInputs& in, int c, int n) {
  Ym2151Channel& ch = chip.ch[c];
  Ym2151Operator& m1 = chip.op[kM1 + c];
  Ym2151Operator& m2 = chip.op[kM2 + c];
  Ym2151Operator& c1 = chip.op[kC1 + c];
  Ym2151Operator& c2 = chip.op[kC2 + c];
  int32_t* const sum = in.sum[ch.outputs & 3];
  const int fb_shift = 10 - ch.fb;
  const int ams = ch.ams, pms = ch.pms;
  const bool uses_lfo = ams != 0 || pms != 0;
  uint32_t p_m1 = m1.phase, p_m2 = m2.phase, p_c1 = c1.phase, p_c2 = c2.phase;
  uint32_t s_m1 = 0, s_m2 = 0, s_c1 = 0, s_c2 = 0;
  const int16_t *a_m1 = t.out, *a_m2 = t.out, *a_c1 = t.out, *a_c2 = t.out;
  int32_t noise_level = 0;
  int32_t m1_last = ch.m1_out[0], m1_before = ch.m1_out[1], c1_before = ch.c1_out;
  uint32_t eg_mask = envelope_mask(t, m1) & envelope_mask(t, m2) & envelope_mask(t, c1) & envelope_mask(t, c2);
  const int16_t* eg_at = in.eg_at;
  const int16_t* lfo_at = in.lfo_at;  // lfo_at[0] is 0: the first sample sets everything up
  int i = 0;
  while (i < n) {
    bool att_due = false;
    if (*eg_at == i) {
      // An envelope clock on which none of the four moves is passed over.
      const uint32_t eg = in.eg[i];
      if ((eg & eg_mask) == 0) {
        envelope_op(t, m1, eg);
        envelope_op(t, m2, eg);
        envelope_op(t, c1, eg);
        envelope_op(t, c2, eg);
        eg_mask = envelope_mask(t, m1) & envelope_mask(t, m2) & envelope_mask(t, c1) & envelope_mask(t, c2);
        att_due = true;
      }
      ++eg_at;
    }
    const bool lfo_due = *lfo_at == i;
    if (lfo_due) ++lfo_at;
    if (att_due || (lfo_due && (i == 0 || ams))) {
      const uint32_t am = ams ? static_cast<uint32_t>(in.am[i] << (ams - 1)) : 0;
      a_m1 = wave_attenuation(t, m1, am);
      a_m2 = wave_attenuation(t, m2, am);
      a_c1 = wave_attenuation(t, c1, am);
      a_c2 = wave_attenuation(t, c2, am);
      if constexpr (Noise) noise_level = noise_magnitude(c2, am);
    }
    if (lfo_due && (i == 0 || pms)) {
      const int32_t pm = in.pm[i];
      if (pms && pm) {
        int32_t pm_steps = (pm * kPmsDepth[pms]) >> 11;
        if (!ch.pm_valid || ch.pm_steps != pm_steps) {
          ch.pm_step[0] = phase_step(ch, m1, pm_steps);
          ch.pm_step[1] = phase_step(ch, m2, pm_steps);
          ch.pm_step[2] = phase_step(ch, c1, pm_steps);
          ch.pm_step[3] = phase_step(ch, c2, pm_steps);
          ch.pm_steps = pm_steps;
          ch.pm_valid = 1;
        }
        s_m1 = ch.pm_step[0];
        s_m2 = ch.pm_step[1];
        s_c1 = ch.pm_step[2];
        s_c2 = ch.pm_step[3];
      } else {
        s_m1 = m1.phase_step;
        s_m2 = m2.phase_step;
        s_c1 = c1.phase_step;
        s_c2 = c2.phase_step;
      }
    }

    // The next sample with work to do before it.
    while (*eg_at < n && (in.eg[*eg_at] & eg_mask) != 0) ++eg_at;
    int end = *eg_at;
    if (uses_lfo) end = std::min<int>(end, *lfo_at);
    end = std::min(end, n);

    // M1's feedback is the one path from a sample to the next; without it, nothing waits
    // for the sample before.
    auto run = [&](auto feedback_on) {
      for (; i < end; ++i) {
        int32_t feedback = 0;
        if constexpr (decltype(feedback_on)::value) feedback = (m1_last + m1_before) >> fb_shift;
        const int32_t o_m1 = wave(t, p_m1, feedback, a_m1);
        m1_before = m1_last;
        m1_last = o_m1;
        auto carrier2 = [&](int32_t mod) {
          if constexpr (Noise) {
            return in.noise[i] ? noise_level : -noise_level;
          } else {
            return wave(t, p_c2, mod >> 1, a_c2);
          }
        };
        int32_t o_m2, o_c1, s;
        switch (Con) {
          case 0:  // M1 -> C1 -> M2 -> C2
            o_m2 = wave(t, p_m2, c1_before >> 1, a_m2);
            o_c1 = wave(t, p_c1, o_m1 >> 1, a_c1);
            s = carrier2(o_m2);
            break;
          case 1:  // (M1 + C1) -> M2 -> C2
            o_m2 = wave(t, p_m2, (o_m1 + c1_before) >> 1, a_m2);
            o_c1 = wave(t, p_c1, 0, a_c1);
            s = carrier2(o_m2);
            break;
          case 2:  // (M1 + (C1 -> M2)) -> C2
            o_m2 = wave(t, p_m2, c1_before >> 1, a_m2);
            o_c1 = wave(t, p_c1, 0, a_c1);
            s = carrier2(o_m1 + o_m2);
            break;
          case 3:  // ((M1 -> C1) + M2) -> C2
            o_m2 = wave(t, p_m2, 0, a_m2);
            o_c1 = wave(t, p_c1, o_m1 >> 1, a_c1);
            s = carrier2(o_c1 + o_m2);
            break;
          case 4:  // (M1 -> C1) + (M2 -> C2)
            o_m2 = wave(t, p_m2, 0, a_m2);
            o_c1 = wave(t, p_c1, o_m1 >> 1, a_c1);
            s = o_c1 + carrier2(o_m2);
            break;
          case 5:  // M1 -> each of C1, M2, C2
            o_m2 = wave(t, p_m2, o_m1 >> 1, a_m2);
            o_c1 = wave(t, p_c1, o_m1 >> 1, a_c1);
            s = o_c1 + o_m2 + carrier2(o_m1);
            break;
          case 6:  // (M1 -> C1) + M2 + C2
            o_m2 = wave(t, p_m2, 0, a_m2);
            o_c1 = wave(t, p_c1, o_m1 >> 1, a_c1);
            s = o_c1 + o_m2 + carrier2(0);
            break;
          default:  // all four
            o_m2 = wave(t, p_m2, 0, a_m2);
            o_c1 = wave(t, p_c1, 0, a_c1);
            s = o_m1 + o_c1 + o_m2 + carrier2(0);
            break;
        }
        c1_before = o_c1;
        p_m1 += s_m1;
        p_m2 += s_m2;
        p_c1 += s_c1;
        p_c2 += s_c2;
        sum[i] += s;
      }
    };
    if (ch.fb) {
      run(std::true_type{});
    } else {
      run(std::false_type{});
    }
  }
  m1.phase = p_m1;
  m2.phase = p_m2;
  c1.phase = p_c1;
  c2.phase = p_c2;
  ch.m1_out[0] = m1_last;
  ch.m1_out[1] = m1_before;
  ch.c1_out = c1_before;
}

void render_block(Ym2151& chip, int32_t* out, int n) {
  const Tables& t = tables();
  BlockInputs in;
  int lfo_changes = 0, eg_clocks = 0;
  for (int i = 0; i < n; ++i) {
    if (lfo_step(chip) || i == 0) {
      lfo_output(chip);
      if (i == 0 || chip.lfo_am != in.am[i - 1] || chip.lfo_pm != in.pm[i - 1]) {
        in.lfo_at[lfo_changes++] = static_cast<int16_t>(i);
      }
    }
    in.am[i] = chip.lfo_am;
    in.pm[i] = chip.lfo_pm;
    if (chip.noise_on) noise_step(chip);
    in.noise[i] = static_cast<int8_t>(chip.noise_lfsr & 1);
    in.eg[i] = 0;
    if (++chip.eg_divider == 3) {
      chip.eg_divider = 0;
      in.eg[i] = ++chip.eg_counter;
      if (in.eg[i] != 0) in.eg_at[eg_clocks++] = static_cast<int16_t>(i);
    }
  }
  in.lfo_at[lfo_changes] = kBlock;
  in.eg_at[eg_clocks] = kBlock;
  std::memset(in.sum, 0, sizeof in.sum);
  for (int c = 0; c < 8; ++c) {
    Ym2151Operator* ops[4] = {&chip.op[kM1 + c], &chip.op[kM2 + c], &chip.op[kC1 + c], &chip.op[kC2 + c]};
    bool silent = true;
    for (Ym2151Operator* op : ops) silent = silent && !op->keyed && op->att >= kMaxAtt;
    if (silent) {  // and stays so: envelopes at their end do not move
      chip.ch[c].m1_out[0] = chip.ch[c].m1_out[1] = chip.ch[c].c1_out = 0;
      continue;
    }
    const bool noise = c == 7 && chip.noise_on;
    switch (chip.ch[c].con | (noise ? 8 : 0)) {
      case 0: render_channel<0, false>(chip, t, in, c, n); break;
      case 1: render_channel<1, false>(chip, t, in, c, n); break;
      case 2: render_channel<2, false>(chip, t, in, c, n); break;
      case 3: render_channel<3, false>(chip, t, in, c, n); break;
      case 4: render_channel<4, false>(chip, t, in, c, n); break;
      case 5: render_channel<5, false>(chip, t, in, c, n); break;
      case 6: render_channel<6, false>(chip, t, in, c, n); break;
      case 7: render_channel<7, false>(chip, t, in, c, n); break;
      case 8: render_channel<0, true>(chip, t, in, c, n); break;
      case 9: render_channel<1, true>(chip, t, in, c, n); break;
      case 10: render_channel<2, true>(chip, t, in, c, n); break;
      case 11: render_channel<3, true>(chip, t, in, c, n); break;
      case 12: render_channel<4, true>(chip, t, in, c, n); break;
      case 13: render_channel<5, true>(chip, t, in, c, n); break;
      case 14: render_channel<6, true>(chip, t, in, c, n); break;
      default: render_channel<7, true>(chip, t, in, c, n); break;
    }
  }
  for (int i = 0; i < n; ++i) {
    out[2 * i] += in.sum[1][i] + in.sum[3][i];
    out[2 * i + 1] += in.sum[2][i] + in.sum[3][i];
  }
}

}  // namespace

void ym2151_reset(Ym2151& chip) {
  std::memset(&chip, 0, sizeof chip);
  for (Ym2151Operator& op : chip.op) {
    op.att = kMaxAtt;
    op.state = kRelease;
    op.sustain = 0;
  }
  for (int c = 0; c < 8; ++c) update_channel_pitch(chip, c);
  chip.noise_lfsr = kNoiseSeed;
}

void ym2151_write(Ym2151& chip, uint8_t reg, uint8_t v) {
  const int c = reg & 7;
  Ym2151Channel& ch = chip.ch[c];
  if (reg < 0x20) {
    switch (reg) {
      case 0x01: chip.lfo_reset = (v >> 1) & 1; break;
      case 0x08: {
        // Bits 3-6 key M1, C1, M2 and C2 on (1) or off (0).
        const int k = v & 7;
        Ym2151Operator* ops[4] = {&chip.op[kM1 + k], &chip.op[kC1 + k], &chip.op[kM2 + k], &chip.op[kC2 + k]};
        for (int i = 0; i < 4; ++i) {
          if (v & (0x08 << i)) {
            key_on(*ops[i], kKeyRegister);
          } else {
            key_off(*ops[i], kKeyRegister);
          }
        }
        break;
      }
      case 0x0F:
        chip.noise_on = v >> 7;
        chip.nfrq = v & 0x1F;
        break;
      case 0x18: chip.lfrq = v; break;
      case 0x19:
        if (v & 0x80) {
          chip.pmd = v & 0x7F;
        } else {
          chip.amd = v & 0x7F;
        }
        break;
      case 0x1B: chip.lfo_wave = v & 3; break;
      default: break;  // timers and test bits are the register port's
    }
    return;
  }
  if (reg < 0x40) {
    switch (reg & 0xF8) {
      case 0x20:
        ch.outputs = static_cast<uint8_t>(((v >> 6) & 1) | ((v >> 6) & 2));
        ch.fb = (v >> 3) & 7;
        ch.con = v & 7;
        break;
      case 0x28:
        ch.kc = v & 0x7F;
        update_channel_pitch(chip, c);
        break;
      case 0x30:
        ch.kf = v >> 2;
        update_channel_pitch(chip, c);
        break;
      default:  // 0x38
        ch.pms = (v >> 4) & 7;
        ch.ams = v & 3;
        break;
    }
    return;
  }
  Ym2151Operator& op = chip.op[reg & 0x1F];
  switch (reg & 0xE0) {
    case 0x40:
      op.dt1 = (v >> 4) & 7;
      op.mul = v & 15;
      break;
    case 0x60: op.total = static_cast<uint16_t>((v & 0x7F) << 3); break;
    case 0x80:
      op.ks = v >> 6;
      op.ar = v & 0x1F;
      break;
    case 0xA0:
      op.am_on = v >> 7;
      op.d1r = v & 0x1F;
      break;
    case 0xC0:
      op.dt2 = v >> 6;
      op.d2r = v & 0x1F;
      break;
    default:  // 0xE0
      op.d1l = v >> 4;
      op.rr = v & 15;
      // D1L 15 stands for 93 dB, one step further than the other 3 dB steps reach.
      op.sustain = static_cast<uint16_t>((op.d1l == 15 ? 31 : op.d1l) << 5);
      break;
  }
  Ym2151Channel& owner = chip.ch[reg & 7];
  owner.pm_valid = 0;
  op.phase_step = phase_step(owner, op, 0);
  update_rates(op, owner);
}

void ym2151_csm_key_on(Ym2151& chip) {
  for (Ym2151Operator& op : chip.op) key_on(op, kKeyCsm);
  chip.csm_keyed = 1;
}

void ym2151_render(Ym2151& chip, int32_t* out, int n) {
  if (chip.csm_keyed && n > 0) {
    render_block(chip, out, 1);
    for (Ym2151Operator& op : chip.op) key_off(op, kKeyCsm);
    chip.csm_keyed = 0;
    out += 2;
    --n;
  }
  while (n > 0) {
    int m = std::min(n, kBlock);
    render_block(chip, out, m);
    out += 2 * m;
    n -= m;
  }
}

bool ym2151_silent(const Ym2151& chip) {
  for (const Ym2151Operator& op : chip.op) {
    if (op.keyed || op.att < kMaxAtt) return false;
  }
  return true;
}

}  // namespace koru
