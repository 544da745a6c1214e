#pragma once
// A machine with main memory and the I/O map installed, for device tests at bus level.

#include <gtest/gtest.h>

#include "app/machine_state.h"
#include "cpu/mc68_etc.h"
#include "cpu/memory.h"
#include "io/io_area.h"
#include "support/machine_fixture.h"

namespace koru::test {

class IoTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    machine.ram = address_space_image();
    clear_address_space();
    machine.ram_size = 0x400000;
    install_io_map();
    machine.cpu.sr = 0x2700;
  }

  // Runs `access` as an instruction would: true when it raised a bus or address error.
  template <typename F>
  static bool faults(F access) {
    machine.cpu.cpu_idle = 0;
    machine.cpu.regs[15] = 0x8000;
    bool faulted = false;
    try {
      access();
    } catch (const CpuAbort&) {
      faulted = true;
    }
    machine.cpu.cpu_idle = 1;
    return faulted;
  }
};

}  // namespace koru::test
