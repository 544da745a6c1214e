#pragma once
// The Z8530 SCC at 0xE98000 (I/O slot 12), as far as the machine uses it: channel B
// carries the mouse, whose three-byte report (buttons, X, Y) the system software asks for
// by writing register 5 of channel B with bit 1 set; each byte is announced by a level-5
// interrupt (service request 16, event slot 21). Channel A (the serial port) only answers
// its status read. The registers are byte registers at odd addresses:
//   0xE98001 channel B command, 0xE98003 channel B data,
//   0xE98005 channel A command, 0xE98007 channel A data.

#include <cstdint>
#include "machine/scc_state.h"

namespace koru {

void scc_reset();
// Program load: the SCC's I/O slot; the mouse's report request (service 16) arms the
// SCC's level-5 slot while MOUSE selects SCC reports.
void install_scc();

// Slot 12 handlers.
uint32_t scc_read8(uint32_t address);
uint32_t scc_read16(uint32_t address);
uint32_t scc_read32(uint32_t address);
void scc_write8(uint32_t address, uint32_t value);
void scc_write16(uint32_t address, uint32_t value);
void scc_write32(uint32_t address, uint32_t value);

}  // namespace koru
