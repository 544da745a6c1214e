// The sections of the OPM port, the built-in sound library and the ADPCM.

#include "state/sections.h"

namespace koru {
namespace {

// Called from walk_sound_library, so these fields lie inside the "sound_library" section with no
// name or length of their own. A change to this list moves everything behind it there and counts
// as a change of that section's layout.
void walk_ym2151(Archive& a, Ym2151& y) {
  for (Ym2151Operator& o : y.op) {
    // The running phase and attenuation are stored beside the rates and levels, so a note caught
    // in the middle of its envelope goes on from that point and does not start again.
    a.field(o.phase);
    a.field(o.phase_step);
    a.field(o.att);
    a.field(o.state);
    a.field(o.keyed);
    a.field(o.rate);
    a.field(o.sustain);
    a.field(o.total);
    a.field(o.dt1);
    a.field(o.mul);
    a.field(o.dt2);
    a.field(o.ks);
    a.field(o.am_on);
    a.field(o.ar);
    a.field(o.d1r);
    a.field(o.d2r);
    a.field(o.rr);
    a.field(o.d1l);
  }
  for (Ym2151Channel& c : y.ch) {
    a.field(c.con);
    a.field(c.fb);
    a.field(c.outputs);
    a.field(c.kc);
    a.field(c.kf);
    a.field(c.pms);
    a.field(c.ams);
    a.field(c.m1_out);
    a.field(c.c1_out);
    a.field(c.pm_valid);
    a.field(c.pm_steps);
    a.field(c.pm_step);
  }
  a.field(y.eg_divider);
  a.field(y.eg_counter);
  a.field(y.lfo_phase);
  a.field(y.lfo_random);
  a.field(y.lfo_index);
  a.field(y.lfrq);
  a.field(y.pmd);
  a.field(y.amd);
  a.field(y.lfo_wave);
  a.field(y.lfo_reset);
  a.field(y.lfo_am);
  a.field(y.lfo_pm);
  a.field(y.csm_keyed);
  a.field(y.noise_on);
  a.field(y.nfrq);
  // Each noise value follows from the one before it, so the shift register is stored to continue
  // the same sequence.
  a.field(y.noise_lfsr);
  a.field(y.noise_count);
}

// After a load the filter pointer still has to be found before the resampler is used. The buffered
// samples and the position in the stream are kept, so that the output goes on without a gap.
void walk_resampler(Archive& a, Resampler& r) {
  a.skip(r.filter);  // shared coefficients of this process, found again by out_rate
  a.field(r.out_rate);
  a.field(r.up);
  a.field(r.down);
  a.field(r.taps);
  a.field(r.filled);
  a.field(r.position);
  a.field(r.buffer);
}

}  // namespace

void walk_opm(Archive& a, MachineState& m) {
  Opm& o = m.opm;
  a.field(o.reg);
  a.field(o.address);
  a.field(o.fm_mode);
  // The fraction and the remainders further down are kept with the whole counts; without them a
  // load would lose part of a tick and shift the timing slightly.
  a.field(o.timer_fraction);
  a.field(o.opl_shadow);
  a.field(o.opl_capability);
  a.field(o.voice_mode);
  a.field(o.keyon_slots);
  a.field(o.opl_rate);
  a.field(o.opl_cycles);
  a.field(o.opl_remainder);
  a.field(o.opl_now);
  a.field(o.opl_rendered);
}

void walk_sound_library(Archive& a, MachineState& m) {
  SoundLibrary& s = m.sound;
  a.field(s.started);
  a.field(s.out_rate);
  a.field(s.clock_cycles);
  a.field(s.clock_remainder);
  a.field(s.now);
  a.field(s.rendered);
  a.field(s.busy_until);
  a.field(s.opm_address);
  a.field(s.adpcm_fresh);
  a.field(s.fm_volume);
  a.field(s.pcm_gain);
  walk_ym2151(a, s.opm);
  // This decoder belongs to the sound library. It is a separate record from the one walk_adpcm
  // stores, and each has its own value and step index.
  Msm6258& d = s.adpcm;
  a.field(d.playing);
  a.field(d.latch);
  a.field(d.parity);
  a.field(d.port_c);
  a.field(d.clock_half);
  // ADPCM data holds differences: each nibble changes the last value by an amount the step index
  // selects. Without these two, playback resumed in mid-sample would go on from a wrong level.
  a.field(d.value);
  a.field(d.step_index);
  a.field(d.next_nibble);
  // Every voice is written, active or not, and no count goes with them. A different number of
  // voices would shift the resampler's data that follows.
  for (Pcm8Voice& v : s.pcm8) {
    a.field(v.active);
    a.field(v.format);
    a.field(v.rate);
    a.field(v.pan);
    a.field(v.volume);
    a.field(v.chain);
    a.field(v.byte);
    a.field(v.parity);
    a.field(v.address);
    a.field(v.remaining);
    a.field(v.table);
    a.field(v.entries);
    a.field(v.countdown);
    a.field(v.value);
    a.field(v.step_index);
    a.field(v.output);
  }
  walk_resampler(a, s.resampler);
  a.field(s.mix);
  a.field(s.out);
}

void walk_adpcm(Archive& a, MachineState& m) {
  Adpcm& d = m.adpcm;
  a.field(d.reg);
  a.field(d.play_end_time);
  a.field(d.value);
  a.field(d.step_index);
  a.field(d.current);
  a.field(d.previous);
}

}  // namespace koru
