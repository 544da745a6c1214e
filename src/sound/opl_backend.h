#pragma once
// The OPL back-ends (FM 1: OPL3, FM 2: OPL2): OPM voices translated into the register
// writes of a YM3812/YMF262, whose ports are served here by AdPlug's software OPL3. Its
// output is produced in emulated time at the output rate and goes to the host like the
// sound library's.

#include <cstdint>

namespace koru {

// Starts the OPL for FM 1 or 2 (the card type of BLASTER, when set, choosing the chip as
// on the original); returns the mode it runs in.
int32_t opl_start(int32_t fm);
// Keys every voice off, re-initialises the chip and releases it.
void opl_stop();
// After the OPM's record was loaded from a saved state: the software chip made again at
// the record's rate with every register of the record's shadow (its operators' phases
// start afresh: the chip's inner state is not part of the record).
void opl_restore();
// The OPL translation of one OPM register write (modes 0-2; in mode 0 nothing reaches a
// chip).
void opl_translate(uint32_t reg, uint8_t value);
// Timer A's overflow with CSM on: every channel that is not keyed on sounds for a moment.
void opl_csm();
// A register write at the OPL's ports (9-bit register number, bank 1 from 0x100).
void opl_write(uint32_t reg, uint8_t value);
// The OPL's output up to now, to the host (after every frame slice).
void opl_sync();

// An observer of the register writes that reach the OPL, for the tests.
using OplObserver = void (*)(uint32_t reg, uint8_t value);
void set_opl_observer(OplObserver observer);

}  // namespace koru
