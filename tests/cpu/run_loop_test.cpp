// The instruction loop over long runs: instructions go on from one to the next until
// something asks the loop to stop, with every instruction counted.

#include <gtest/gtest.h>

#include "cpu/em_trap.h"
#include "cpu/mc68_etc.h"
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
  machine.service_requests = 0;
  run_flags_store(0);

  run_entry(1);

  EXPECT_EQ(d(0), 0x30u);
  EXPECT_EQ(cpu().pc, kCode + 14);
  EXPECT_EQ(opcode_count(0x5380) - subq_before, kLoops);
  // Every instruction opened its history slot, and the host call one more.
  EXPECT_EQ((cpu().trace_index() - index) & kTraceRingMask, (2 * kLoops + 3 + 1) & kTraceRingMask);
  EXPECT_GT(machine.queue.cycles_executed, 16u * kLoops);
}

// A device write in the middle of a run changes what the loop must do: an event it
// schedules is served when due, and an interrupt it raises is taken after the writing
// instruction, not when the long countdown the run started with would have run out.
void (*g_device_action)() = nullptr;
void device_write8(uint32_t, uint32_t) { g_device_action(); }
void device_write16(uint32_t, uint32_t) {}
void device_write32(uint32_t, uint32_t) {}

uint32_t g_loops_left_at_nmi = 0;
void record_nmi() {
  g_loops_left_at_nmi = machine.cpu.regs[1];
  run_flags_set(kRunStop);
}

TEST_F(RunLoopTest, DeviceWriteEndsTheCountdown) {
  constexpr uint32_t kLoops = 100'000;
  constexpr uint32_t kDevice = 0x800000;
  constexpr uint32_t kNmiHandler = 0x2000;
  struct Case {
    const char* name;
    void (*action)();
    uint32_t loops_done_min, loops_done_max;
  };
  // Each pass of the loop takes 18 cycles (SUBQ.L 8, a taken BNE.S 10): 1000 cycles are
  // 55 of them.
  const Case cases[] = {
      {"schedules an NMI 1000 cycles on", [] { schedule(kSlotNmi, 1000); }, 54, 56},
      {"makes the NMI pending at once", [] { set_pending(31, 7); }, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    set_page_writes(kDevice >> kPageShift, device_write8, device_write16, device_write32);
    g_device_action = k.action;
    load(kCode, {0x223C, kLoops >> 16, kLoops & 0xFFFF,    // MOVE.L #kLoops,D1
                 0x41F9, kDevice >> 16, kDevice & 0xFFFF,  // LEA kDevice,A0
                 0x1080,                                   // MOVE.B D0,(A0)
                 0x5381,                                   // loop: SUBQ.L #1,D1
                 0x66FC,                                   // BNE.S loop
                 0x4E72, 0x2700});                         // STOP #$2700
    load(kNmiHandler, {0x7031, 0x4E4F});                   // MOVEQ #$31,D0; TRAP #15
    poke32(31 * 4, kNmiHandler);                           // the level 7 autovector
    iocs_hooks[0x31] = record_nmi;
    g_loops_left_at_nmi = kLoops + 1;
    machine.service_requests = 0;
    run_flags_store(0);

    run_entry(0);

    uint32_t done = kLoops - g_loops_left_at_nmi;
    EXPECT_GE(done, k.loops_done_min);
    EXPECT_LE(done, k.loops_done_max);
    TearDown();
  }
}

}  // namespace
}  // namespace koru::test
