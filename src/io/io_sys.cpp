// The system port block's registers.

#include "io/io_sys.h"

#include "io/io_area.h"
#include "machine/machine_state.h"

namespace koru {
namespace {
void (*g_contrast_observer)() = nullptr;
}  // namespace

uint32_t sysport_read8(uint32_t a) {
  if ((a & 0x1FFF) >= 0x10) return 0;
  uint32_t offset = a & 0xF;
  uint32_t v = machine.system_port.reg[offset];
  return offset == 7 ? v | 0x08 : v;  // bit 3 of offset 7 always reads 1
}

void sysport_write8(uint32_t a, uint32_t v) {
  if ((a & 0x1FFF) >= 0x10) return;
  SystemPort& port = machine.system_port;
  uint32_t offset = a & 0xF;
  port.reg[offset] = static_cast<uint8_t>(v);
  switch (offset) {
    case 0x0: port.power_off_counter = 0; break;
    case 0x1:
      if (g_contrast_observer) g_contrast_observer();
      break;
    case 0xD: set_sram_write_enable(v & 0xFF); break;
    case 0xF:
      // The software power-off: the second write to offset 0xF since one to offset 0x0.
      if (++port.power_off_counter == 2) run_flags_set(kRunLeave);
      break;
    default: break;
  }
}

void install_system_port() {
  install_io_slot(7, {sysport_read8, odd_read16<sysport_read8>, split_read32<odd_read16<sysport_read8>>, sysport_write8,
                      odd_write16<sysport_write8>, split_write32<odd_write16<sysport_write8>>});
}

void set_contrast_observer(void (*observer)()) { g_contrast_observer = observer; }

}  // namespace koru
