#include "sound/io_fm.h"

#include "app/machine_state.h"

namespace koru {

// Register image only until the OPM's timers and back-ends arrive.
uint32_t opm_read8(uint32_t) { return machine.opm.reg[0] & 3; }
void opm_write8(uint32_t a, uint32_t v) {
  Opm& opm = machine.opm;
  if ((a & 0x1FFF) == 0x0001) {
    opm.address = static_cast<uint8_t>(v);
  } else if ((a & 0x1FFF) == 0x0003) {
    opm.reg[opm.address] = static_cast<uint8_t>(v);
  }
}

void fm_timer_overflow(int timer) { schedule(timer == 0 ? kSlotFmTimerA : kSlotFmTimerB, 0); }
void fm_reset() {}

}  // namespace koru
