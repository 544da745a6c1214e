#pragma once
// Every test starts from a freshly constructed machine with the default options and the
// fake host installed.

#include <gtest/gtest.h>

#include "app/koru_app.h"
#include "app/load_cfg.h"
#include "base/user_file.h"
#include "cpu/mc68_etc.h"
#include "io/io_key.h"
#include "machine/machine_state.h"
#include "support/fake_host.h"
#include "support/machine_setup.h"

namespace koru::test {

// Runs `access` as the CPU would inside an instruction: true when it raised a bus or
// address error (which builds the exception frame and throws).
template <typename F>
bool faults(F access) {
  machine.cpu.cpu_idle = 0;
  bool faulted = false;
  try {
    access();
  } catch (const CpuAbort&) {
    faulted = true;
  }
  machine.cpu.cpu_idle = 1;
  return faulted;
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { start_test_machine(host); }
  void TearDown() override { stop_test_machine(); }

  FakeHost host;
};

}  // namespace koru::test
