// Program control behaviour the single-step suite cannot show: the STOP wait and its end
// by an interrupt, privileged instructions in user mode, tracing after RTE, branch costs
// and a subroutine round trip.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"
#include "support/cpu_fixture.h"

namespace koru::test {
namespace {

constexpr uint16_t kNop = 0x4E71;
constexpr uint16_t kStop = 0x4E72;
constexpr uint16_t kRte = 0x4E73;
constexpr uint16_t kRts = 0x4E75;

class ControlTest : public CpuTest {
 protected:
  bool stopped() { return cpu().attention & kAttnStopped; }
  void load_code(const std::vector<uint16_t>& words) {
    uint32_t at = kCode;
    for (uint16_t w : words) {
      load(at, {w});
      at += 2;
    }
  }
};

TEST_F(ControlTest, StopWaitsWithoutExecutingUntilAnInterruptResumesAfterIt) {
  load(kCode, {kStop, 0x2700, kNop});
  load(0x3000, {kRte});
  poke32(64 * 4, 0x3000);

  EXPECT_EQ(step(), 4u);
  EXPECT_EQ(cpu().pc, kCode + 4);
  EXPECT_TRUE(stopped());

  uint32_t nops = opcode_count(kNop);
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(step(), 16u) << "waiting pass " << pass;
  EXPECT_EQ(cpu().pc, kCode + 4);
  EXPECT_EQ(opcode_count(kNop), nops) << "no instruction runs while stopped";

  // The acknowledging pass runs the handler's RTE, which returns after STOP.
  set_pending(64, 3);
  step();
  EXPECT_FALSE(stopped());
  EXPECT_EQ(peek32(kStack - 4), kCode + 4) << "stacked PC";
  EXPECT_EQ(peek16(kStack - 6), 0x2700u) << "stacked SR";
  EXPECT_EQ(cpu().pc, kCode + 4);
  EXPECT_EQ(cpu().sr(), 0x2700u);
  EXPECT_EQ(a(7), kStack);

  step();
  EXPECT_EQ(cpu().pc, kCode + 6);
  EXPECT_EQ(opcode_count(kNop), nops + 1);
}

// STOP loads SR through the path that re-evaluates interrupts: a request the new mask
// admits ends the wait at the next pass, one it masks does not.
TEST_F(ControlTest, StopMaskDecidesWhetherARequestEndsTheWait) {
  struct Case {
    uint16_t sr;
    bool taken;
  } cases[] = {{0x2000, true}, {0x2700, false}};
  constexpr uint32_t kLevel1Handler = 0x3000;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sr);
    SetUp();
    load(kCode, {kStop, k.sr});
    load(kLevel1Handler, {kNop});
    poke32(25 * 4, kLevel1Handler);  // autovector of level 1
    cpu().irq.request_mask = 1u << 17;

    step();
    step();
    if (k.taken) {
      EXPECT_FALSE(stopped());
      EXPECT_EQ(cpu().pc, kLevel1Handler + 2);
      EXPECT_EQ(cpu().sr(), 0x2100u) << "supervisor, mask 1";
      EXPECT_EQ(peek32(kStack - 4), kCode + 4);
      EXPECT_EQ(peek16(kStack - 6), k.sr);
    } else {
      EXPECT_TRUE(stopped());
      EXPECT_EQ(cpu().pc, kCode + 4);
      EXPECT_EQ(a(7), kStack);
    }
  }
}

// In user mode RESET, STOP and RTE take the privilege violation at their opcode, before
// STOP reads its immediate or RTE pops anything.
TEST_F(ControlTest, PrivilegedInstructionsInUserModeStackTheirOwnAddress) {
  struct Case {
    const char* name;
    std::vector<uint16_t> code;
  } cases[] = {
      {"RESET", {0x4E70}},
      {"STOP", {kStop, 0x2000}},
      {"RTE", {kRte}},
  };
  constexpr uint32_t kHandler = 0x4000;
  constexpr uint32_t kUserStack = 0x7000;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    load_code(k.code);
    poke32(8 * 4, kHandler);
    cpu().store_sr(0x0000);
    cpu().regs[15] = kUserStack;
    cpu().ssp = kStack;

    step();
    EXPECT_EQ(cpu().pc, kHandler);
    EXPECT_EQ(cpu().sr(), 0x2000u);
    EXPECT_FALSE(stopped());
    EXPECT_EQ(cpu().usp, kUserStack) << "A7 of user mode unchanged";
    EXPECT_EQ(a(7), kStack - 6);
    EXPECT_EQ(peek16(kStack - 6), 0x0000u);
    EXPECT_EQ(peek32(kStack - 4), kCode);
  }
}

TEST_F(ControlTest, RteThatSetsTraceIsNotTracedButTheNextInstructionIs) {
  constexpr uint32_t kTarget = 0x2000;
  constexpr uint32_t kTraceHandler = 0x5000;
  load(kCode, {kRte});
  load(kTarget, {kNop, kNop});
  poke32(9 * 4, kTraceHandler);
  cpu().regs[15] = kStack - 6;
  load(kStack - 6, {0xA000});
  poke32(kStack - 4, kTarget);

  EXPECT_EQ(step(), 20u);
  EXPECT_EQ(cpu().pc, kTarget);
  EXPECT_EQ(cpu().sr(), 0xA000u);
  EXPECT_EQ(a(7), kStack);

  step();
  EXPECT_EQ(cpu().pc, kTraceHandler);
  EXPECT_EQ(cpu().sr(), 0x2000u) << "trace exception clears T";
  EXPECT_EQ(peek32(kStack - 4), kTarget + 2) << "traced after the first NOP";
  EXPECT_EQ(peek16(kStack - 6), 0xA000u);
}

// The flat tables of earlier versions (CPUTIMING 1); the chip's costs are the
// single-step suite's and timing_test.cpp's.
TEST_F(ControlTest, BranchAndDbccPathsAndCosts) {
  use_flat_timing();
  struct Case {
    const char* name;
    std::vector<uint16_t> code;
    uint32_t ccr;
    uint32_t d0;
    uint32_t pc;
    uint32_t d0_after;
    uint32_t cost;
  } cases[] = {
      {"BEQ.S not taken", {0x6710}, 0, 0, kCode + 2, 0, 8},
      {"BEQ.S taken", {0x6710}, kSrZ, 0, kCode + 0x12, 0, 8},
      {"BEQ.S odd, not taken", {0x6711}, 0, 0, kCode + 2, 0, 8},
      {"BNE.W taken", {0x6600, 0x0100}, 0, 0, kCode + 0x102, 0, 12},
      {"BNE.W not taken", {0x6600, 0x0100}, kSrZ, 0, kCode + 4, 0, 10},
      {"DBF loops", {0x51C8, 0xFFFC}, 0, 0x00010005, kCode - 2, 0x00010004, 10},
      {"DBF expires, high word kept", {0x51C8, 0xFFFC}, 0, 0x00010000, kCode + 4, 0x0001FFFF, 14},
      {"DBNE condition true", {0x56C8, 0xFFFC}, 0, 0x00010005, kCode + 4, 0x00010005, 12},
      {"DBNE condition false", {0x56C8, 0xFFFC}, kSrZ, 0x00010005, kCode - 2, 0x00010004, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    load_code(k.code);
    cpu().store_sr(0x2700 | k.ccr);
    d(0) = k.d0;
    EXPECT_EQ(step(), k.cost);
    EXPECT_EQ(cpu().pc, k.pc);
    EXPECT_EQ(d(0), k.d0_after);
  }
}

TEST_F(ControlTest, BsrPushesTheAddressAfterItself) {
  load(kCode, {0x6110});  // BSR.S *+0x12
  EXPECT_EQ(step(), 18u);
  EXPECT_EQ(cpu().pc, kCode + 0x12);
  EXPECT_EQ(a(7), kStack - 4);
  EXPECT_EQ(peek32(kStack - 4), kCode + 2);
}

// JSR d16(PC) pushes the address after its extension word; RTS returns there.
TEST_F(ControlTest, JsrAndRtsRoundTrip) {
  constexpr uint32_t kSub = kCode + 2 + 0xFE;
  load(kCode, {0x4EBA, 0x00FE, kNop});
  load(kSub, {kRts});

  EXPECT_EQ(step(), 18u);
  EXPECT_EQ(cpu().pc, kSub);
  EXPECT_EQ(a(7), kStack - 4);
  EXPECT_EQ(peek32(kStack - 4), kCode + 4);

  EXPECT_EQ(step(), 16u);
  EXPECT_EQ(cpu().pc, kCode + 4);
  EXPECT_EQ(a(7), kStack);
}

}  // namespace
}  // namespace koru::test
