// The boot-area write guard: when it asks, what the answers do, and the SRAM boot setting.

#include "guard/virus_warn.h"

#include <gtest/gtest.h>

#include "cpu/memory.h"
#include "io/io_area.h"
#include "io/io_sram.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

using GuardTest = IoTest;

TEST_F(GuardTest, TextsByKind) {
  for (int kind = 0; kind <= 3; ++kind)
    EXPECT_EQ(guard_text(kind), "フロッピーディスクのIPL領域の書き換えを検出しました");
  EXPECT_EQ(guard_text(kGuardHardDisk), "ハードディスクのIPL領域の書き換えを検出しました");
  EXPECT_EQ(guard_text(kGuardSramBoot), "SRAM内の起動設定の書き換えを検出しました");
}

TEST_F(GuardTest, OffMeansNoQuestion) {
  machine.options.warnvirus = 0;
  EXPECT_TRUE(guard_check(1));
  EXPECT_TRUE(host.guard_questions.empty());
  EXPECT_EQ(host.guarded_writes, (std::vector<std::string>{"1:allowed:silent"}));
}

TEST_F(GuardTest, AllowingWithTheBoxTickedSilencesTheGuard) {
  host.guard_answers = {GuardAnswer::kAllowAndSilence};
  EXPECT_TRUE(guard_check(0));
  EXPECT_TRUE(guard_check(kGuardHardDisk));
  EXPECT_TRUE(guard_check(kGuardSramBoot));
  EXPECT_EQ(host.guard_questions.size(), 1u);
  EXPECT_EQ(machine.options.suppress_guard_warnings, 1);
  EXPECT_EQ(host.guarded_writes, (std::vector<std::string>{"0:allowed", "4:allowed:silent", "5:allowed:silent"}));
}

TEST_F(GuardTest, RefusingAsksAgainNextTime) {
  host.guard_answers = {GuardAnswer::kRefuse, GuardAnswer::kAllow};
  EXPECT_FALSE(guard_check(2));
  EXPECT_TRUE(guard_check(2));
  EXPECT_EQ(host.guard_questions.size(), 2u);
  EXPECT_EQ(machine.options.suppress_guard_warnings, 0);
}

// The SRAM boot setting at 0xED0018: only a change to 0xB0 (boot from SRAM) is asked
// about; a refused write is a bus error and leaves the byte.
TEST_F(GuardTest, SramBootSetting) {
  set_sram_guard(nullptr);
  set_sram_write_enable(0x31);
  host.guard_answers = {GuardAnswer::kAllow, GuardAnswer::kRefuse};
  bus_write16(0xED0018, 0xB000);
  EXPECT_EQ(host.guard_questions.size(), 1u);
  EXPECT_EQ(machine.ram[0xED0018], 0xB0);
  bus_write16(0xED0018, 0xB000);
  EXPECT_EQ(host.guard_questions.size(), 1u) << "already 0xB0";
  bus_write16(0xED0018, 0xA000);
  EXPECT_EQ(host.guard_questions.size(), 1u);
  EXPECT_TRUE(faults([] { bus_write8(0xED0018, 0xB0); }));
  EXPECT_EQ(host.guard_questions.size(), 2u);
  EXPECT_EQ(host.guard_questions[1].first, kGuardSramBoot);
  EXPECT_EQ(machine.ram[0xED0018], 0xA0) << "the refused write was not made";
}

}  // namespace
}  // namespace koru::test
