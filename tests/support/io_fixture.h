#pragma once
// A machine with main memory and the I/O map installed, for device tests at bus level.

#include <gtest/gtest.h>

#include "cpu/mc68_etc.h"
#include "cpu/memory.h"
#include "io/io_area.h"
#include "machine/machine_state.h"
#include "support/machine_fixture.h"
#include "support/machine_setup.h"

namespace koru::test {

class IoTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    install_test_memory();
  }
};

}  // namespace koru::test
