#include "app/init.h"

#include "app/io_emu.h"
#include "app/machine_state.h"
#include "cpu/mc68_exe.h"
#include "cpu/memory.h"

namespace koru {

int machine_startup() {
  advance();
  // Main memory and an empty IPL ROM window until the ROM images are loaded.
  machine.ram = address_space_image();
  if (!machine.ram) return -1;
  clear_address_space();
  machine.ram_size = 0x400000;
  install_default_pages();
  install_ram_pages(255);
  machine.bus.read8[127] = ram_read8;
  machine.bus.read16[127] = ram_read16;
  machine.bus.read32[127] = ram_read32;
  machine.bus.fetch[127] = image_fetch_bias();
  machine_reset();
  machine.panel_refresh_countdown = 0;
  machine.service_request = kServiceFrameStart;  // the first slice begins with a frame start
  run_flags_clear(kRunRtcPoll);
  return 0;
}

void machine_shutdown() {}

void machine_reset() {
  advance();  // the cycles already run still count for the devices' timing
  cpu_reset();
  machine.service_request = 0;
  run_flags_clear(kRunService);
  reset_slots();
  dma_reset();
  fm_reset();
  fdc_reset();
}

}  // namespace koru
