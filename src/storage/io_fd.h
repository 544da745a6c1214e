#pragma once
// The floppy controller's registers at 0xE94000: disks are served by the IOCS disk calls
// on the host, so the controller is a stub whose status lets the ROM's polling proceed.

#include <cstdint>
#include "machine/fdc_state.h"

namespace koru {

uint32_t fdc_read8(uint32_t address);
void fdc_write8(uint32_t address, uint32_t value);
// Program load: the floppy controller's I/O slot.
void install_fdc();
// Machine reset: the statistics restart; the register bytes keep their values.
void fdc_reset();

}  // namespace koru
