// The instruction loop over long runs: instructions go on from one to the next until
// something asks the loop to stop, with every instruction counted.

#include <gtest/gtest.h>

#include "cpu/em_trap.h"
#include "cpu/mc68_ini.h"
#include "support/cpu_fixture.h"

namespace koru::test {
namespace {

void stop_the_loop() { run_flags_set(kRunStop); }

class RunLoopTest : public CpuTest {
 protected:
  void TearDown() override {
    clear_trap_hooks();
    CpuTest::TearDown();
  }
};

// Four million instructions with no event due: handlers that go straight on to the next
// instruction must not stack a frame each (that would overflow the host stack long before).
TEST_F(RunLoopTest, LongRunWithoutEventsEndsWhereTheProgramStopsIt) {
  constexpr uint32_t kLoops = 2'000'000;
  load(kCode, {0x203C, kLoops >> 16, kLoops & 0xFFFF,  // MOVE.L #kLoops,D0
               0x5380,                                 // loop: SUBQ.L #1,D0
               0x66FC,                                 // BNE.S loop
               0x7030,                                 // MOVEQ #$30,D0
               0x4E4F});                               // TRAP #15
  iocs_hooks[0x30] = stop_the_loop;
  uint32_t index = cpu().trace_index();
  uint32_t subq_before = opcode_count(0x5380);
  machine.service_request = 0;
  run_flags_store(0);

  run_entry(1);

  EXPECT_EQ(d(0), 0x30u);
  EXPECT_EQ(cpu().pc, kCode + 14);
  EXPECT_EQ(opcode_count(0x5380) - subq_before, kLoops);
  // Every instruction opened its history slot, and the host call one more.
  EXPECT_EQ((cpu().trace_index() - index) & kTraceRingMask, (2 * kLoops + 3 + 1) & kTraceRingMask);
  EXPECT_GT(machine.queue.cycles_executed, 16u * kLoops);
}

}  // namespace
}  // namespace koru::test
