#pragma once
// YM2151 OPM at 0xE90001 (register number) and 0xE90003 (data and status): the register
// image and the two timers, whose interrupts reach the MFP.

#include <cstdint>
#include "machine/opm_state.h"

namespace koru {

// Bus handlers of I/O slot 8: every read answers the status, zero-extended for a word.
uint32_t opm_read8(uint32_t address);
uint32_t opm_read16(uint32_t address);
void opm_write8(uint32_t address, uint32_t value);

// Expiry of event slot 26 (timer 0 = A) or 27 (timer 1 = B).
void fm_timer_overflow(int timer);
// Program load: the OPM's I/O slot and its timers' event slots.
void install_fm();
// Machine reset of the FM chip: both timers stop; the register image stays.
void fm_reset();

// Chooses the FM back-end by the FM setting (0 none, 1 OPL3, 2 OPL2, 3 OPN card, 4 the
// built-in sound library); a back-end that cannot be found leaves mode 0. Nothing
// happens when `fm` is the active mode already.
void select_fm_backend(int32_t fm);
// Silences and releases the active back-end (program exit).
void fm_shutdown();

}  // namespace koru
