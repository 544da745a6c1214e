// The system port block's registers.

#include "io/io_sys.h"

#include "io/io_area.h"
#include "machine/machine_state.h"
#include "video/video.h"

namespace koru {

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
    case 0x1: rebuild_colour_table(); break;
    case 0xD: set_sram_write_enable(v & 0xFF); break;
    case 0xF:
      // The software power-off: the second write to offset 0xF since one to offset 0x0.
      if (++port.power_off_counter == 2) run_flags_set(kRunLeave);
      break;
    default: break;
  }
}

}  // namespace koru
