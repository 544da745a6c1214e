// The headless host: its Ctrl-C stops the run the way the main window's stop does, and its
// write guard answers from the --guard setting.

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

// The write guard's question in a run without a window: asked on stderr and answered by
// the --guard setting, and every guarded write logged with its outcome.
TEST(HeadlessHostTest, WriteGuardIsAnsweredBySettingAndLogged) {
  HeadlessHost host;
  testing::internal::CaptureStderr();
  EXPECT_EQ(host.ask_write_guard(0, "フロッピーディスクのIPL領域の書き換えを検出しました"), GuardAnswer::kAllow);
  host.guarded_write(0, "", true, true);
  host.set_guard_answer(GuardAnswer::kRefuse);
  EXPECT_EQ(host.ask_write_guard(4, "ハードディスクのIPL領域の書き換えを検出しました"), GuardAnswer::kRefuse);
  host.guarded_write(4, "", false, true);
  host.guarded_write(5, "", true, false);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[X68000用Virusの警告] フロッピーディスクのIPL領域の書き換えを検出しました"), std::string::npos)
      << err;
  EXPECT_NE(err.find("この書き込みを許可しますか？\n-> 許可する\n"), std::string::npos) << err;
  EXPECT_NE(err.find("-> 許可しない\n"), std::string::npos) << err;
  EXPECT_NE(err.find("koru: guarded write to the floppy drive 0 boot sector: allowed\n"), std::string::npos) << err;
  EXPECT_NE(err.find("koru: guarded write to the hard disk boot records: refused\n"), std::string::npos) << err;
  EXPECT_NE(err.find("koru: guarded write to the SRAM boot setting: allowed without asking\n"), std::string::npos)
      << err;
}

}  // namespace
}  // namespace koru::test
