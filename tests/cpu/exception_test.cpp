// Exception processing: the frames, the supervisor stack, address errors and the double-
// fault halt, jump targets and the fetch.

#include "cpu/mc68_etc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cpu/mc68_ini.h"
#include "io/io_mfp.h"
#include "support/cpu_fixture.h"

namespace koru::test {
namespace {

constexpr uint16_t kMoveqD0 = 0x7001;  // MOVEQ #1,D0: a harmless 4-cycle instruction

class ExceptionTest : public CpuTest {
 protected:
  void SetUp() override {
    CpuTest::SetUp();
    // Every vector points at its own handler, 0x4000 + vector x 16, which starts with a MOVEQ.
    for (uint32_t v = 0; v < 256; ++v) {
      poke32(v * 4, handler(v));
      load(handler(v), {kMoveqD0});
    }
    for (int i = 0; i < 16; ++i) load(kCode + 2 * i, {kMoveqD0});
  }
  static uint32_t handler(uint32_t vector) { return 0x4000 + vector * 16; }
};

TEST_F(ExceptionTest, IllegalLineAAndLineFStackTheOpcodeAddress) {
  struct Case {
    uint16_t opcode;
    uint32_t vector;
  } cases[] = {{0x4AFC, 4}, {0xA000, 10}, {0xF000, 11}, {0xFFFF, 11}};
  for (const Case& c : cases) {
    SetUp();
    load(kCode, {c.opcode});
    step();
    EXPECT_EQ(cpu().pc, handler(c.vector)) << std::hex << c.opcode;
    EXPECT_EQ(a(7), kStack - 6);
    EXPECT_EQ(peek16(kStack - 6), 0x2700u);
    EXPECT_EQ(peek32(kStack - 4), kCode);
    EXPECT_EQ(cpu().history(0).kind, kTraceException);
  }
}

TEST_F(ExceptionTest, UserModeExceptionSwitchesToTheSupervisorStack) {
  cpu().store_sr(0x0000);
  cpu().regs[15] = 0x8000;
  cpu().ssp = 0x2000;
  load(kCode, {0x4AFC});
  step();
  EXPECT_EQ(cpu().usp, 0x8000u);
  EXPECT_EQ(a(7), 0x1FFAu);
  EXPECT_EQ(peek16(0x1FFA), 0x0000u);
  EXPECT_EQ(peek32(0x1FFC), kCode);
  EXPECT_EQ(cpu().sr() & (kSrS | kSrT), kSrS);
}

TEST_F(ExceptionTest, AddressErrorBuildsTheLongFrame) {
  // MOVE.W (A0),D0 at 0x400 with A0 odd, in supervisor mode.
  cpu().pc = 0x400;
  load(0x400, {0x3010});
  a(0) = 0x1001;
  step();
  uint32_t sp = kStack - 14;
  EXPECT_EQ(a(7), sp);
  EXPECT_EQ(peek16(sp), (0x3010u & 0xFFE0) | 0x15);
  EXPECT_EQ(peek32(sp + 2), 0x1001u);
  EXPECT_EQ(peek16(sp + 6), 0x3010u);
  EXPECT_EQ(peek16(sp + 8), 0x2700u);
  EXPECT_EQ(cpu().pc, handler(3));
}

TEST_F(ExceptionTest, AddressErrorWhileStackingOneHaltsAndResets) {
  // The supervisor stack is odd: the frame of the address error faults again.
  poke32(0xFF0000, 0x6000);
  poke32(0xFF0004, 0x3000);
  cpu().regs[15] = 0x7001;
  load(kCode, {0x3010});
  a(0) = 0x1001;
  step();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "MPU HALT|double buss haltが発生しました。\nMC68000をリセットします\n PC=    1000");
  EXPECT_EQ(cpu().pc, 0x3000u);
  EXPECT_EQ(a(7), 0x6000u);
  EXPECT_EQ(cpu().sr(), 0x2700u);
  EXPECT_EQ(cpu().exception_in_progress, 256u);
}

TEST_F(ExceptionTest, OddJumpTargetFaultsAtTheFetch) {
  cpu().pc = 0x1235;
  step();
  EXPECT_EQ(cpu().fault_address, 0x1235u);
  EXPECT_EQ(cpu().pc, handler(3));
}

// A jump decides where the next opcode comes from: a page where code cannot run faults at
// that fetch, and code in the IPL ROM marks each address it runs in the access map, until
// a jump leaves the ROM again. Run without stops, as a step starts with a fresh fetch anyway.
void run_until_trap_30() {
  iocs_hooks[0x30] = [] { run_flags_set(kRunStop); };
  machine.service_requests = 0;
  run_flags_store(0);
  run_entry(0);
}

TEST_F(ExceptionTest, JumpTargetsKeepTheirFetchRules) {
  constexpr uint16_t kMoveq30 = 0x7030, kTrap15 = 0x4E4F;
  constexpr uint32_t kNoCode = 0x600000;
  set_page_fetch(kNoCode >> kPageShift, false);
  a(0) = kNoCode;
  load(kCode, {0x4ED0});               // JMP (A0)
  load(kNoCode, {kMoveq30, kTrap15});  // in memory, but never to be run
  load(handler(2), {kMoveq30, kTrap15});
  run_until_trap_30();
  EXPECT_EQ(cpu().pc, handler(2) + 4);
  EXPECT_EQ(cpu().fault_address, kNoCode);

  SetUp();
  constexpr uint32_t kRom = 0xFE0100;
  a(0) = kRom;
  a(1) = kCode + 2;
  load(kCode, {0x4ED0, kMoveq30, kTrap15});  // JMP (A0); back from the ROM: stop
  load(kRom, {kMoveqD0, 0x4ED1});            // MOVEQ, JMP (A1)
  run_until_trap_30();
  EXPECT_EQ(cpu().pc, kCode + 6);
  EXPECT_EQ(machine.rom_access_map[kRom - 0xFE0000] & 1, 1);
  EXPECT_EQ(machine.rom_access_map[kRom + 2 - 0xFE0000] & 1, 1);
  EXPECT_EQ(machine.rom_access_map[kRom + 4 - 0xFE0000], 0);
  EXPECT_EQ(cpu().attention & kAttnRom, 0u) << "back in RAM, instructions take the fast path again";
}

// Operands on a device page take the slow paths: values arrive in both directions, the
// handler's other state (post-increments, untouched registers) survives the call, and
// an unmapped page raises its bus error from inside the handler.
std::string g_device_log;
uint32_t device_read8(uint32_t a) { return a & 0xFF; }
uint32_t device_read16(uint32_t a) { return 0x1100 | (a & 0xFF); }
uint32_t device_read32(uint32_t a) { return 0x22334400 | (a & 0xFF); }
void log_write(const char* size, uint32_t a, uint32_t v) {
  char line[40];
  std::snprintf(line, sizeof line, "%s %06X=%X;", size, a, v);
  g_device_log += line;
}
void device_write8(uint32_t a, uint32_t v) { log_write("b", a, v); }
void device_write16(uint32_t a, uint32_t v) { log_write("w", a, v); }
void device_write32(uint32_t a, uint32_t v) { log_write("l", a, v); }

TEST_F(ExceptionTest, DeviceOperandsGoThroughTheSlowPaths) {
  constexpr uint32_t kDevice = 0x800000;
  constexpr uint16_t kMoveq30 = 0x7030, kTrap15 = 0x4E4F;
  g_device_log.clear();
  a(0) = kDevice + 0x10;
  a(1) = kDevice + 0x100;
  a(2) = 0x600000;  // unmapped: a bus error
  set_page_reads(kDevice >> kPageShift, device_read8, device_read16, device_read32);
  set_page_writes(kDevice >> kPageShift, device_write8, device_write16, device_write32);
  set_page_reads(0x600000 >> kPageShift, default_read8, default_read16, default_read32);
  for (int r = 2; r < 8; ++r) d(r) = 0x01010101u * r;
  load(kCode, {0x2218,  // MOVE.L (A0)+,D1
               0x32D8,  // MOVE.W (A0)+,(A1)+
               0x12C1,  // MOVE.B D1,(A1)+
               0xD290,  // ADD.L (A0),D1
               0x3012,  // MOVE.W (A2),D0
               kMoveq30, kTrap15});
  load(handler(2), {kMoveq30, kTrap15});
  run_until_trap_30();

  EXPECT_EQ(g_device_log, "w 800100=1114;b 800102=10;");
  EXPECT_EQ(a(0), kDevice + 0x16);
  EXPECT_EQ(a(1), kDevice + 0x103);
  EXPECT_EQ(d(1), 0x22334410u + 0x22334416u);
  EXPECT_EQ(cpu().pc, handler(2) + 4) << "the MOVE.W from the unmapped page took the bus error";
  EXPECT_EQ(cpu().fault_address, 0x600000u);
  for (int r = 2; r < 8; ++r) EXPECT_EQ(d(r), 0x01010101u * r) << "D" << r;
}

TEST_F(ExceptionTest, MaskedLevelIsTakenOnceTheMaskDrops) {
  cpu().store_sr(0x2300);
  machine.cpu.irq.request_mask |= 1u << (16 + 2);
  evaluate_interrupts();
  EXPECT_EQ(cpu().irq.pending, 0u);
  set_sr(0x2100 | kSrX | kSrZ | kSrC);
  ASSERT_EQ(cpu().irq.pending, 1u);
  step();  // the acknowledge, then the handler's first instruction
  EXPECT_EQ(peek32(kStack - 4), kCode);
  EXPECT_EQ(peek16(kStack - 6), 0x2100u | kSrX | kSrZ | kSrC);
  // The mask rises to the level; X survives the acknowledge and the handler's MOVEQ.
  EXPECT_EQ(cpu().sr(), 0x2200u | kSrX);
  EXPECT_EQ(cpu().pc, handler(66) + 2);
  // The acknowledge is recorded in the history before the handler's first instruction.
  EXPECT_EQ(cpu().history(0).kind, kTraceInterrupt);
  EXPECT_EQ(cpu().history(0).pc, handler(66));
  EXPECT_EQ(cpu().history(0).value, 2u);
  EXPECT_EQ(cpu().history(1).pc, handler(66));
}

// Human68k protects its own low RAM with the area set and runs the shell in user mode: an
// interrupt taken there writes its frame on the supervisor stack inside that RAM.
TEST_F(ExceptionTest, InterruptFromUserModeStacksIntoProtectedRam) {
  install_ram_pages(0x1F);  // the first two pages, below 0x40000, protected
  cpu().usp = 0x50000;      // the user stack lies above them
  set_sr(0x0000);
  machine.cpu.irq.request_mask |= 1u << (16 + 2);
  evaluate_interrupts();
  step();
  EXPECT_EQ(cpu().usp, 0x50000u);
  EXPECT_EQ(cpu().regs[15], kStack - 6);
  EXPECT_EQ(peek32(kStack - 4), kCode);
  EXPECT_EQ(peek16(kStack - 6), 0x0000u);
  EXPECT_EQ(cpu().pc, handler(66) + 2) << "the frame write was taken for a user-mode write";
}

TEST_F(ExceptionTest, LevelSevenIgnoresTheMask) {
  cpu().store_sr(0x2700 | kSrT);
  cpu().irq.request_mask |= 1u << 23;
  evaluate_interrupts();
  step();
  EXPECT_EQ(peek16(kStack - 6), 0x2700u | kSrT);
  EXPECT_EQ(cpu().sr() & kSrT, 0u);  // the handler runs with T clear
  EXPECT_EQ(cpu().pc, handler(31) + 2);
}

TEST_F(ExceptionTest, MfpChannelsAreTakenByPriority) {
  uint8_t* mfp = machine.mfp.image;
  mfp[kMfpVr] = 0x40;
  mfp[kMfpIera] = mfp[kMfpImra] = 0x20;  // channel 13
  mfp[kMfpIerb] = mfp[kMfpImrb] = 0x40;  // channel 6
  cpu().store_sr(0x2000);
  cpu().irq.request_mask |= (1u << 13) | (1u << 6) | (1u << 22);
  evaluate_interrupts();
  ASSERT_EQ(cpu().irq.pending, 1u);
  EXPECT_EQ(cpu().irq.vector_offset, (0x40u + 13) * 4);
  EXPECT_EQ(cpu().irq.level, 6u);
  EXPECT_EQ(cpu().irq.request_mask & (1u << 13), 0u);
  EXPECT_NE(cpu().irq.request_mask & (1u << 6), 0u);
  EXPECT_NE(cpu().irq.request_mask & (1u << 22), 0u);  // channel 6 is still waiting
  step();
  // Inside the level-6 handler channel 6 waits; once the mask drops it is taken.
  cpu().irq.pending = 0;
  set_sr(0x2000);
  EXPECT_EQ(cpu().irq.vector_offset, (0x40u + 6) * 4);
  EXPECT_EQ(cpu().irq.request_mask & ((1u << 6) | (1u << 22)), 0u);
}

TEST_F(ExceptionTest, MaskedMfpChannelKeepsItsRequest) {
  uint8_t* mfp = machine.mfp.image;
  mfp[kMfpIera] = 0x10;  // channel 12 enabled but masked
  cpu().store_sr(0x2000);
  cpu().irq.request_mask |= (1u << 12) | (1u << 22);
  evaluate_interrupts();
  EXPECT_EQ(cpu().irq.pending, 0u);
  EXPECT_NE(mfp[kMfpIpra] & 0x10, 0);
  mfp[kMfpImra] = 0x10;
  evaluate_interrupts();
  EXPECT_EQ(cpu().irq.pending, 1u);
  EXPECT_EQ(cpu().irq.vector_offset, 12u * 4);
}

TEST_F(ExceptionTest, TraceSkipsTheInstructionThatSetItThenTracesEachOne) {
  set_sr(0x2700 | kSrT);
  step();  // phase 0 -> 1, no exception
  EXPECT_EQ(cpu().pc, kCode + 2);
  step();  // traced
  EXPECT_EQ(cpu().pc, handler(9));
  EXPECT_EQ(peek32(kStack - 4), kCode + 4);
  EXPECT_EQ(cpu().sr() & kSrT, 0u);
}

TEST_F(ExceptionTest, OpcodeCountsGrowPerExecution) {
  uint32_t before = opcode_count(kMoveqD0);
  steps(3);
  EXPECT_EQ(opcode_count(kMoveqD0), before + 3);
}

TEST_F(ExceptionTest, StepExecutesExactlyOneInstruction) {
  EXPECT_EQ(step(), 4u);
  EXPECT_EQ(cpu().pc, kCode + 2);
  EXPECT_EQ(cpu().insn_pc(), kCode);
  EXPECT_EQ(cpu().cpu_idle, 1);
}

TEST_F(ExceptionTest, WatchCountdownStopsTheLoopAfterTheDelay) {
  load(kCode, {0x1010});  // MOVE.B (A0),D0
  a(0) = 0x2000;
  set_read_watch({1, 0x2000, 0x2001});
  machine.bus.watch_delay = 3;
  machine.service_requests = 0;
  run_flags_store(0);
  schedule(-1, 0);
  run_entry(0);
  // The hit at the first instruction counts down before each of the next three, which
  // all execute: the loop stops three instructions after the hit.
  EXPECT_EQ(cpu().pc, kCode + 8);
  EXPECT_TRUE(run_flags_load() & kRunLeave);
  EXPECT_EQ(machine.bus.watch_hit_kind, 'r');
  EXPECT_EQ(machine.bus.watch_hit_address, 0x2000u);
}

}  // namespace
}  // namespace koru::test
