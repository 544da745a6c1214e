#pragma once
// YM2151 OPM at 0xE90001 (register number) and 0xE90003 (data and status): the register
// image and the two timers, whose interrupts reach the MFP.

#include <cstdint>

namespace koru {

struct Opm {
  uint8_t reg[256];  // last value written to each register; reg[0] holds the status flags
  uint8_t address;   // register number of the last write to 0xE90001
  int32_t fm_mode;   // active back-end 0-4
  // The OPL back-ends (FM 1 and 2).
  uint16_t opl_shadow[512];  // last value written to each OPL register, bank 1 from 256
  uint32_t opl_capability;   // 15 OPL3, 7 OPL2
  int32_t voice_mode[8];     // per OPM channel, the OPL layout of its last key-on (0-12)
  int32_t keyon_slots[8];    // per OPM channel, the operator mask of its last key-on
  // The OPL's output in emulated time, at the output rate.
  uint32_t opl_rate;
  uint64_t opl_cycles, opl_remainder, opl_now, opl_rendered;
};

// Bus handlers of I/O slot 8: every read answers the status, zero-extended for a word.
uint32_t opm_read8(uint32_t address);
uint32_t opm_read16(uint32_t address);
void opm_write8(uint32_t address, uint32_t value);

// Expiry of event slot 26 (timer 0 = A) or 27 (timer 1 = B).
void fm_timer_overflow(int timer);
// Machine reset of the FM chip: both timers stop; the register image stays.
void fm_reset();

// Chooses the FM back-end by the FM setting (0 none, 1 OPL3, 2 OPL2, 3 OPN card, 4 the
// built-in sound library); a back-end that cannot be found leaves mode 0. Nothing
// happens when `fm` is the active mode already.
void select_fm_backend(int32_t fm);
// Silences and releases the active back-end (program exit).
void fm_shutdown();

}  // namespace koru
