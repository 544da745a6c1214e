#include "storage/io_fd.h"

#include "app/machine_state.h"

namespace koru {

uint32_t fdc_read8(uint32_t a) { return machine.fdc.reg[a & 7]; }
void fdc_write8(uint32_t a, uint32_t v) { machine.fdc.reg[a & 7] = static_cast<uint8_t>(v); }
void fdc_reset() {
  machine.fdc.last_address = 0;
  machine.fdc.access_count = 0;
}

}  // namespace koru
