// The PPI's ports: the joystick ports' outputs, port C's ADPCM and select lines.

#include "io/io_ppi.h"

#include <atomic>
#include <cstring>

#include "io/io_area.h"
#include "io/io_joy.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

std::atomic_ref<uint8_t> reg_ref(uint32_t n) { return std::atomic_ref<uint8_t>(machine.ppi.reg[n & 15]); }

PortCObserver g_port_c_observer = nullptr;

// Port C's outputs moved: the ADPCM follows its rate and panning bits.
void set_port_c(uint8_t v) {
  uint8_t old = reg_ref(kPpiPortC).exchange(v, std::memory_order_relaxed);
  if (old != v && g_port_c_observer) g_port_c_observer(v);
}

}  // namespace

void ppi_init() { std::memset(machine.ppi.reg, 0xFF, sizeof machine.ppi.reg); }

uint8_t ppi_reg_load(uint32_t n) { return reg_ref(n).load(std::memory_order_relaxed); }
void ppi_reg_store(uint32_t n, uint8_t v) { reg_ref(n).store(v, std::memory_order_relaxed); }
uint8_t ppi_port_c() { return ppi_reg_load(kPpiPortC); }

// Ports A and B answer the half of the pad output that the select line asks for; reading
// them tells the joystick poll that the program is watching the port.
uint32_t ppi_read8(uint32_t a) {
  switch (a & 0xFFFFFF) {
    case 0xE9A001:
      joystick_port_read(0);
      return ppi_reg_load(kPortCSelect1.in(ppi_port_c()) ? kPpiPortAHigh : kPpiPortA);
    case 0xE9A003:
      joystick_port_read(1);
      return ppi_reg_load(kPortCSelect2.in(ppi_port_c()) ? kPpiPortBHigh : kPpiPortB);
    default: return ppi_reg_load(a & 15);
  }
}
uint32_t ppi_read16(uint32_t a) { return ppi_read8(a + 1); }
uint32_t ppi_read32(uint32_t a) { return ppi_read16(a) << 16 | ppi_read16(a + 2); }

void ppi_write8(uint32_t a, uint32_t value) {
  a &= 0xFFFFFF;
  if (a >= 0xE9A008) return;  // the other registers are not writable
  uint8_t v = static_cast<uint8_t>(value);
  uint32_t n = a & 7;
  if (n == kPpiControl && !kControlModeSet.in(v)) {
    uint8_t c = ppi_port_c();
    RegisterBits8{static_cast<uint8_t>(1u << kControlBitNumber.of(v))}.set(c, kControlBitLevel.in(v));
    set_port_c(c);
  }
  if (n == kPpiPortC) {
    set_port_c(v);
  } else {
    ppi_reg_store(n, v);
  }
}
void ppi_write16(uint32_t a, uint32_t v) { ppi_write8(a + 1, v & 0xFF); }
void ppi_write32(uint32_t a, uint32_t v) {
  ppi_write8(a + 1, (v >> 16) & 0xFF);
  ppi_write8(a + 3, v & 0xFF);
}

void install_ppi() { install_io_slot(13, {ppi_read8, ppi_read16, ppi_read32, ppi_write8, ppi_write16, ppi_write32}); }

void set_port_c_observer(PortCObserver observer) { g_port_c_observer = observer; }

}  // namespace koru
