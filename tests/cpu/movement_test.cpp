// Data movement: what the single-step suite cannot show. Privilege violations stacked at
// the opcode before any operand is touched, an interrupt let through by a lowered mask,
// the opcodes that must stay illegal, and the cycle costs.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"
#include "support/cpu_fixture.h"

namespace koru::test {
namespace {

// Executes data movement instructions one step at a time and checks the stacked frames, the
// interrupt state, the program counter and the cycle counts. Most table loops call SetUp() again
// for each case, so no mode, stack pointer or register carries over from one to the next. The test
// for forbidden addressing modes runs nothing and asks the instruction table instead.
constexpr uint32_t kPrivilegeHandler = 0x4000;

class MovementTest : public CpuTest {
 protected:
  void enter_user_mode() {
    cpu().store_sr(0x0000);
    // Register 15 is A7. It has to hold the user stack pointer once the supervisor bit is clear,
    // or the code would run in user mode on the supervisor stack.
    cpu().regs[15] = cpu().usp;
  }
};

TEST_F(MovementTest, PrivilegedMovesInUserModeStackTheOpcodeAndTouchNothing) {
  struct Case {
    const char* what;
    std::vector<uint16_t> code;
  } cases[] = {
      {"MOVE (A0)+,SR", {0x46D8}},         {"MOVE #$2700,SR", {0x46FC, 0x2700}},
      {"MOVE 4(A0),SR", {0x46E8, 0x0004}}, {"MOVE A0,USP", {0x4E60}},
      {"MOVE USP,A1", {0x4E69}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    // Vector 8, the privilege violation, at address 8 * 4 = 0x20.
    poke32(0x20, kPrivilegeHandler);
    for (size_t i = 0; i < k.code.size(); ++i) load(kCode + 2 * static_cast<uint32_t>(i), {k.code[i]});
    a(0) = 0x2000;
    // A marker for MOVE USP,A1, which would replace it with 0x7000 if it executed.
    a(1) = 0x1234;
    enter_user_mode();
    // Must follow enter_user_mode(), whose store of 0 to SR would wipe these flags.
    cpu().store_sr(cpu().sr() | 0x0015);  // X Z C, to see them stacked
    step();

    EXPECT_EQ(cpu().pc, kPrivilegeHandler);
    EXPECT_EQ(cpu().sr() & 0x2000, 0x2000u);
    EXPECT_EQ(a(7), kStack - 6);
    EXPECT_EQ(peek16(kStack - 6), 0x0015u);  // SR before the instruction
    EXPECT_EQ(peek32(kStack - 4), kCode);    // the opcode's own address
    EXPECT_EQ(a(0), 0x2000u);                // (A0)+ not applied
    EXPECT_EQ(a(1), 0x1234u);
    EXPECT_EQ(cpu().usp, 0x7000u);
  }
}

TEST_F(MovementTest, MoveToSrLoweringTheMaskLetsAPendingInterruptThrough) {
  constexpr uint32_t kLevel2Handler = 0x3000;
  poke32(66 * 4, kLevel2Handler);
  load(kLevel2Handler, {0x7001});  // MOVEQ #1,D0
  load(kCode, {0x46FC, 0x2100});   // MOVE #$2100,SR
  cpu().store_sr(0x2300);
  // The request for level n is bit 16 + n. Writing the field directly evaluates nothing, hence the
  // explicit call that follows.
  cpu().irq.request_mask = 1u << (16 + 2);  // level 2 waits behind mask 3
  evaluate_interrupts();
  // If the request were already pending behind mask 3, the steps below would prove nothing about
  // the move to SR.
  ASSERT_EQ(cpu().irq.pending, 0u);

  // Runs the move alone. The mask drops from 3 to 1, below level 2, and the request becomes
  // pending without another call to evaluate_interrupts().
  step();
  EXPECT_EQ(cpu().pc, kCode + 4);
  EXPECT_EQ(cpu().irq.pending, 1u);

  step();  // the interrupt is taken, then its handler's first instruction runs
  EXPECT_EQ(cpu().pc, kLevel2Handler + 2);
  EXPECT_EQ(d(0), 1u);
  EXPECT_EQ(cpu().sr() & 0x0700, 0x0200u);
  // The frame holds the SR the move has just loaded and the address after it, so the interrupt
  // falls between two instructions; the live mask has meanwhile risen to 2.
  EXPECT_EQ(peek16(kStack - 6), 0x2100u);
  EXPECT_EQ(peek32(kStack - 4), kCode + 4);
}

TEST_F(MovementTest, ForbiddenAddressingModesStayIllegal) {
  EXPECT_EQ(build_diagnostics(), "");
  struct Case {
    uint32_t opcode;
    const char* what;
  } illegal[] = {
      {0x40C8, "MOVE SR,A0"},         {0x40FC, "MOVE SR,#imm"},       {0x46C8, "MOVE A0,SR"},
      {0x44C8, "MOVE A0,CCR"},        {0x4898, "MOVEM.W regs,(A0)+"}, {0x48BC, "MOVEM.W regs,#imm"},
      {0x4CA0, "MOVEM.W -(A0),regs"}, {0x4CFC, "MOVEM.L #imm,regs"},  {0x41C0, "LEA D0,A0"},
      {0x41D8, "LEA (A0)+,A0"},       {0x43E0, "LEA -(A0),A1"},       {0x4858, "PEA (A0)+"},
      {0x487C, "PEA #imm"},
  };
  // A lookup is enough here, so no vector or handler has to be set up.
  for (const Case& k : illegal) EXPECT_FALSE(has_instruction(k.opcode)) << k.what;
}

// The flat tables of earlier versions (CPUTIMING 1); the chip's costs are the
// single-step suite's and timing_test.cpp's.
TEST_F(MovementTest, Costs) {
  use_flat_timing();
  struct Case {
    const char* what;
    std::vector<uint16_t> code;
    uint32_t cycles;
  } cases[] = {
      {"MOVE SR,D0", {0x40C0}, 6},
      {"MOVE SR,(A0)", {0x40D0}, 12},
      {"MOVE (A0),CCR", {0x44D0}, 16},
      {"MOVE #$2700,SR", {0x46FC, 0x2700}, 16},
      {"MOVE A0,USP", {0x4E60}, 4},
      {"MOVEM.W D0-D7,-(A7)", {0x48A7, 0xFF00}, 16},
      {"MOVEM.L D0-D7/A0-A6,-(A7)", {0x48E7, 0xFFFE}, 40},
      {"MOVEM.L (A7)+,D0", {0x4CDF, 0x0001}, 40},
      {"MOVEM.L (A0),D0-D3", {0x4CD0, 0x000F}, 36},
      {"MOVEM.W D0,4(A0)", {0x48A8, 0x0001, 0x0004}, 36},
      {"MOVEP.W 0(A0),D0", {0x0108, 0x0000}, 16},
      {"MOVEP.L D0,0(A0)", {0x01C8, 0x0000}, 20},
      {"LEA (A0),A1", {0x43D0}, 4},
      {"LEA 8(A0,D0.W),A1", {0x43F0, 0x0008}, 12},
      {"LEA $1000.L,A1", {0x43F9, 0x0000, 0x1000}, 12},
      {"PEA (A0)", {0x4850}, 14},
      {"PEA 8(PC)", {0x487A, 0x0008}, 18},
      {"PEA 8(A0,D0.W)", {0x4870, 0x0008}, 22},
      {"EXG D0,A1", {0xC189}, 6},
      {"SWAP D0", {0x4840}, 4},
      {"EXT.L D0", {0x48C0}, 4},
      {"LINK A6,#-8", {0x4E56, 0xFFF8}, 16},
      {"UNLK A6", {0x4E5E}, 12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    for (size_t i = 0; i < k.code.size(); ++i) load(kCode + 2 * static_cast<uint32_t>(i), {k.code[i]});
    d(0) = 0;
    a(0) = 0x2000;
    a(6) = 0x6000;
    uint32_t cycles = step();
    EXPECT_EQ(cpu().pc, kCode + 2 * static_cast<uint32_t>(k.code.size()));  // no exception
    EXPECT_EQ(cycles, k.cycles);
  }
}

}  // namespace
}  // namespace koru::test
