#pragma once
// The system port block at 0xE8E000: contrast, the 24 kHz frame bit, SRAM write enable
// and the software power-off sequence.

#include <cstdint>
#include "machine/system_port_state.h"

namespace koru {

uint32_t sysport_read8(uint32_t address);
void sysport_write8(uint32_t address, uint32_t value);

// Program load: the system port's I/O slot (registers at odd addresses: a word access is
// a byte access at address + 1).
void install_system_port();
// What a contrast write (offset 0x1) tells: the video's host colours follow it.
void set_contrast_observer(void (*observer)());

}  // namespace koru
