#pragma once
// A machine with main memory and the I/O map installed, for device tests at bus level.

#include <gtest/gtest.h>

#include "cpu/mc68_etc.h"
#include "cpu/memory.h"
#include "io/io_area.h"
#include "machine/machine_state.h"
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
    machine.cpu.store_sr(0x2700);
    machine.cpu.regs[15] = machine.cpu.ssp = 0x8000;  // room for a fault's frame
  }
};

}  // namespace koru::test
