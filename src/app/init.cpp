#include "app/init.h"

#include "app/io_emu.h"
#include "app/machine_state.h"
#include "cpu/mc68_exe.h"

namespace koru {

int machine_startup() {
  advance();
  machine_reset();
  machine.panel_refresh_countdown = 0;
  machine.service_request = kServiceFrameStart;  // the first slice begins with a frame start
  run_flags_clear(kRunRtcPoll);
  return 0;
}

void machine_shutdown() {}

void machine_reset() {
  cpu_reset();
  machine.service_request = 0;
  run_flags_clear(kRunService);
  reset_slots();
}

}  // namespace koru
