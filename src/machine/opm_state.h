#pragma once
// The OPM port's record: its register image and the OPL back-ends' shadow.

#include <cstdint>

#include "machine/options.h"

namespace koru {

// Emulated time as the sound counts it: one frame of cycle_base CPU cycles is 1136
// samples of the OPM's synthesis (64 clocks of its 4 MHz each), whatever the CPU clock.
inline constexpr uint32_t kOpmSamplesPerFrame = 1136;

struct Opm {
  uint8_t reg[256];  // last value written to each register; reg[0] holds the status flags
  uint8_t address;   // register number of the last write to 0xE90001
  int32_t fm_mode;   // the back-end that runs (FmBackendKind)
  // Per timer (A, B): what its last period left over beyond whole CPU cycles, in units
  // of 1/72704 cycle (a frame's OPM clocks).
  uint32_t timer_fraction[2];
  // The OPL back-ends (FM 1 and 2).
  uint16_t opl_shadow[512];  // last value written to each OPL register, bank 1 from 256
  uint32_t opl_capability;   // 15 OPL3, 7 OPL2
  int32_t voice_mode[8];     // per OPM channel, the OPL layout of its last key-on (0-12)
  int32_t keyon_slots[8];    // per OPM channel, the operator mask of its last key-on
  // The OPL's output in emulated time, at the output rate.
  uint32_t opl_rate;
  uint64_t opl_cycles, opl_remainder, opl_now, opl_rendered;
};

// The back-end that runs.
inline bool runs_sound_library(const Opm& o) { return o.fm_mode == kFmSoundLibrary; }
inline bool runs_opl(const Opm& o) { return o.fm_mode == kFmOpl3 || o.fm_mode == kFmOpl2; }

}  // namespace koru
