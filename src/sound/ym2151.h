#pragma once
// YM2151 (OPM) synthesis: eight channels of four operators, computed one output sample per
// 64 clocks of the chip (62.5 kHz on the X68000's 4 MHz), as the chip does it: a log-sine
// and exponent table pair per operator, a counter-driven envelope generator clocked every
// third sample, the LFO with its four waveforms and the noise generator of channel 8.
//
// The record is plain data (it lives inside the machine record and is cleared with it);
// a cleared record is a chip after reset with every key off.

#include <cstdint>
#include "machine/ym2151_state.h"

namespace koru {

// Chip reset: every register 0, every key off, silence.
void ym2151_reset(Ym2151& chip);
// One register write.
void ym2151_write(Ym2151& chip, uint8_t reg, uint8_t value);
// Timer A's overflow with CSM on (register 0x14 bit 7): every operator of every channel
// is keyed on for the next sample, and released after it unless register 0x08 holds it.
void ym2151_csm_key_on(Ym2151& chip);
// Computes n samples, adding each to the stereo pairs at out (left, right, ...). One
// operator's full scale is +-8168.
void ym2151_render(Ym2151& chip, int32_t* out, int n);
// True when no operator makes a sound (every envelope at its end), so rendering may be
// skipped while nothing is keyed on.
bool ym2151_silent(const Ym2151& chip);

}  // namespace koru
