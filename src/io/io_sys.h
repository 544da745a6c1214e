#pragma once
// The system port block at 0xE8E000: contrast, the 24 kHz frame bit, SRAM write enable
// and the software power-off sequence.

#include <cstdint>
#include "machine/system_port_state.h"

namespace koru {

uint32_t sysport_read8(uint32_t address);
void sysport_write8(uint32_t address, uint32_t value);

}  // namespace koru
