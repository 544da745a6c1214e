#pragma once
// The PPI's record.

#include <cstdint>

#include "base/register_bits.h"

namespace koru {

// Port C's output lines.
inline constexpr RegisterBits8 kPortCLeftOff{0x01};   // the ADPCM's left channel is silent
inline constexpr RegisterBits8 kPortCRightOff{0x02};  // and its right one
inline constexpr RegisterBits8 kPortCAdpcmRate{0x0C};
inline constexpr RegisterBits8 kPortCSelect1{0x10};  // joystick 1 shows its pad output's high byte
inline constexpr RegisterBits8 kPortCSelect2{0x20};

// The control register: with bit 7 clear a write sets or resets one bit of port C.
inline constexpr RegisterBits8 kControlModeSet{0x80};
inline constexpr RegisterBits8 kControlBitNumber{0x0E};
inline constexpr RegisterBits8 kControlBitLevel{0x01};

struct Ppi {
  // Written by the joystick poll on the timer thread as well as by the bus: every access
  // is one whole byte (ppi_reg_load / ppi_reg_store).
  uint8_t reg[16];
};

}  // namespace koru
