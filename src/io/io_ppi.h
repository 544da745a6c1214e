#pragma once
// The 8255 PPI at 0xE9A000 (I/O slot 13): port A shows joystick 1, port B joystick 2,
// port C drives the ADPCM's rate and panning (bits 0-3) and the two joystick select
// lines (bit 4 joystick 1, bit 5 joystick 2).

#include <cstdint>
#include "machine/ppi_state.h"

namespace koru {

// Register numbers of the PPI's 16-byte file (the register at 0xE9A000 + n).
enum PpiRegister : uint32_t {
  kPpiPortA = 1,       // low byte of joystick 1's pad output
  kPpiPortB = 3,       // low byte of joystick 2's pad output
  kPpiPortC = 5,       // outputs: ADPCM control and the select lines
  kPpiControl = 7,     // the last control byte written
  kPpiPortAHigh = 9,   // high byte of joystick 1's pad output (shown while select 1 is 1)
  kPpiPortBHigh = 11,  // high byte of joystick 2's pad output
};

// Program load: every register reads 0xFF.
void ppi_init();
// Program load: the PPI's I/O slot.
void install_ppi();
// Who follows port C's outputs when they change (the ADPCM: rate and panning).
using PortCObserver = void (*)(uint8_t port_c);
void set_port_c_observer(PortCObserver observer);

uint8_t ppi_reg_load(uint32_t n);  // n below 16
void ppi_reg_store(uint32_t n, uint8_t v);
// Port C as the outputs show it (read by the ADPCM and the sound library).
uint8_t ppi_port_c();

// Slot 13 handlers.
uint32_t ppi_read8(uint32_t address);
uint32_t ppi_read16(uint32_t address);
uint32_t ppi_read32(uint32_t address);
void ppi_write8(uint32_t address, uint32_t value);
void ppi_write16(uint32_t address, uint32_t value);
void ppi_write32(uint32_t address, uint32_t value);

}  // namespace koru
