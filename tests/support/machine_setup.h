#pragma once
// The machine every test and fuzz target starts from, without a test framework: freshly
// constructed with the default options on the given host, and (for device work at bus
// level) main memory and the I/O map installed. MachineTest and IoTest set up through it.

#include "app/koru_app.h"
#include "app/load_cfg.h"
#include "base/user_file.h"
#include "cpu/memory.h"
#include "io/io_area.h"
#include "io/io_key.h"
#include "machine/machine_state.h"
#include "platform/host.h"

namespace koru::test {

inline void start_test_machine(HostServices& host) {
  construct_machine();
  register_keyboard_services();  // as at program load, before the settings are applied
  set_default_options(machine.options, false);
  apply_settings();
  set_host(&host);
  reset_user_files();
  install_file_messages();
}

inline void stop_test_machine() {
  set_host(nullptr);
  reset_user_files();
}

// 4 MB of main memory and the I/O page, supervisor mode, a stack with room for a fault's
// frame.
inline void install_test_memory() {
  machine.ram = address_space_image();
  clear_address_space();
  machine.ram_size = 0x400000;
  install_io_map();
  machine.cpu.store_sr(0x2700);
  machine.cpu.regs[15] = machine.cpu.ssp = 0x8000;
}

}  // namespace koru::test
