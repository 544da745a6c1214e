// The instruction loop over long runs: instructions go on from one to the next until
// something asks the loop to stop, with every instruction counted.

#include <gtest/gtest.h>

#include "cpu/em_trap.h"
#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"
#include "cpu/mc68_next.h"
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

// The 68000 keeps all 32 bits of pc while the address lines carry 24 of them: a jump to a
// target with its high bits set, or a branch carried below 0 or past the top, runs the
// code at the 24-bit address with pc's high bits kept (the return address BSR pushes has
// them), and sequential code crossing the top goes on at address 0.
TEST_F(RunLoopTest, PcKeepsItsHighBitsBeyondTheAddressLines) {
  struct Case {
    const char* name;
    uint32_t at;  // where the path there starts, after a JMP from kCode
    std::initializer_list<uint16_t> path;
    uint32_t end;   // the 24-bit address of the code that stops the run
    uint32_t high;  // the bits pc has above the address lines there
  };
  const Case cases[] = {
      {"JMP to a target with high bits", 0x1100, {0x4EF9, 0x0100, 0x2000}, 0x2000, 0x01000000},
      {"BRA.W below address 0", 0x0010, {0x6000, 0xFFE0}, 0xFFFFF2, 0xFF000000},
      {"BRA.S below address 0", 0x0004, {0x60F0}, 0xFFFFF6, 0xFF000000},
      {"BRA.W past the top", 0xFF8000, {0x6000, 0x7FFE}, 0x000000, 0x01000000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    iocs_hooks[0x30] = stop_the_loop;
    load(kCode, {0x7200,                                                                    // MOVEQ #0,D1
                 0x4EF9, static_cast<uint16_t>(k.at >> 16), static_cast<uint16_t>(k.at)});  // JMP k.at
    load(k.at, k.path);
    // At the end: ADDQ.L #1,D1 / BSR.S +0 / MOVEQ #$30,D0 / TRAP #15, with the TRAP word
    // past the top of the address space (at 0) when the code ends there.
    uint32_t e = k.end;
    load(e, {0x5281, 0x6100, 0x0002});
    load((e + 6) & 0xFFFFFF, {0x7030});
    load((e + 8) & 0xFFFFFF, {0x4E4F});
    machine.service_requests = 0;
    run_flags_store(0);

    run_entry(1);

    EXPECT_EQ(d(0), 0x30u);
    EXPECT_EQ(d(1), 1u);
    EXPECT_EQ(cpu().pc, k.high + e + 10);
    EXPECT_EQ(peek32(kStack - 4), k.high + e + 6) << "BSR's return address";
  }
}

// Random code on the threaded path, with every vector pointing into it: whatever it
// jumps to, branches to or runs off the end of (high pc bits, odd targets, the top of
// the address space), the fast path must never fetch outside the image. The run ends
// from the host side after a fixed number of cycles.
TEST_F(RunLoopTest, RandomCodeStaysInsideTheImage) {
  set_host_tick_handler([] { run_flags_set(kRunStop); });
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  // The soak is for the threaded tail: a build without it (sanitised) runs a few.
  constexpr int kRuns = KORU_THREADED_DISPATCH ? 400 : 40;
  for (int run = 0; run < kRuns; ++run) {
    SetUp();
    for (uint32_t a = 0x400; a < 0x10400; a += 4) poke32(a, next());
    for (uint32_t v = 0; v < 256; ++v) poke32(4 * v, 0x400 + (next() & 0xFFFE));
    for (int r = 0; r < 15; ++r) machine.cpu.regs[r] = next();
    cpu().pc = 0x400;
    machine.service_requests = 0;
    run_flags_store(0);
    schedule_host_tick(1'000'000);

    run_entry(0);

    EXPECT_NE(run_flags_load() & kRunStop, 0u) << "run " << run;
  }
  set_host_tick_handler(nullptr);
}

}  // namespace
}  // namespace koru::test
