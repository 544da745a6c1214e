// The headless host's Ctrl-C: it stops the run the way the main window's stop does.

#include <gtest/gtest.h>

#include <csignal>

#include "app/koru_dlg.h"
#include "host/headless/headless_host.h"

namespace koru::test {
namespace {

TEST(HeadlessHostTest, InterruptStopsTheRunButNotTheNextOne) {
  struct sigaction saved {};
  sigaction(SIGINT, nullptr, &saved);
  HeadlessHost host;
  host.catch_interrupts();
  main_dialog().stop_request = 0;

  std::raise(SIGINT);  // while the machine runs
  EXPECT_TRUE(host.pump_events());
  EXPECT_EQ(main_dialog().stop_request, 1u);

  main_dialog().stop_request = 0;
  std::raise(SIGINT);        // at the debugger's prompt
  host.raise_main_window();  // the next run starts
  EXPECT_TRUE(host.pump_events());
  EXPECT_EQ(main_dialog().stop_request, 0u);

  sigaction(SIGINT, &saved, nullptr);
}

}  // namespace
}  // namespace koru::test
