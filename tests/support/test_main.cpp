// The test program: the dispatch table and the debugger's hooks once, as at program load,
// then every test.

#include <gtest/gtest.h>

#include "app/wiring.h"
#include "cpu/mc68_ini.h"
#include "debugger/debugger.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  koru::build_dispatch();  // once, as when the program is loaded
  koru::install_machine_wiring();
  koru::attach_debugger();
  return RUN_ALL_TESTS();
}
