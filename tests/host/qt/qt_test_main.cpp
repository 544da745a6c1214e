// The desktop tests run inside one QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "cpu/mc68_ini.h"
#include "debugger/debugger.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  koru::build_dispatch();  // once, as when the program is loaded
  koru::attach_debugger();
  return RUN_ALL_TESTS();
}
