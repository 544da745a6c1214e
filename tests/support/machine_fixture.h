#pragma once
// Every test starts from a freshly constructed machine with the default options and the
// fake host installed.

#include <gtest/gtest.h>

#include "app/load_cfg.h"
#include "app/machine_state.h"
#include "support/fake_host.h"

namespace koru::test {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    construct_machine();
    set_default_options(machine.options, false);
    apply_settings();
    set_host(&host);
  }
  void TearDown() override { set_host(nullptr); }

  FakeHost host;
};

}  // namespace koru::test
