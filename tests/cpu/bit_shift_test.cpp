// Bit, shift and rotate instructions: the costs that depend on the count, register
// counts at and beyond the operand size, and the opcodes the builder must leave illegal.
// The single-step suite checks results and flags on random operands; these cases are the
// boundaries it rarely draws.

#include <gtest/gtest.h>

#include <vector>

#include "cpu/mc68_ini.h"
#include "support/cpu_fixture.h"

namespace koru::test {
namespace {

class BitShiftTest : public CpuTest {};

// The flat tables of earlier versions (CPUTIMING 1); the chip's costs are the
// single-step suite's and timing_test.cpp's.
TEST_F(BitShiftTest, CostsFollowTheCountOnlyForImmediateCounts) {
  use_flat_timing();
  struct Case {
    const char* text;
    std::vector<uint16_t> code;
    uint32_t d1;
    uint32_t cycles;
  } cases[] = {
      // clang-format off
      {"LSL.B #1,D0", {0xE308}, 0, 8},
      {"ASR.W #5,D0", {0xEA40}, 0, 16},
      {"ROL.L #8,D0", {0xE198}, 0, 24},  // count field 0 means 8
      {"LSR.W D1,D0 by 63", {0xE268}, 63, 6},
      {"ROXL.L D1,D0 by 40", {0xE3B0}, 40, 8},
      {"ASL.W (A0)", {0xE1D0}, 0, 12},
      {"ROXR.W d16(A0)", {0xE4E8, 0x0010}, 0, 16},
      {"BCLR D1,D0", {0x0380}, 5, 10},
      {"BTST #3,d16(A0)", {0x0828, 0x0003, 0x0010}, 0, 16},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();  // a fresh machine for each case
    for (size_t i = 0; i < c.code.size(); ++i) store_be16(machine.ram + kCode + 2 * i, c.code[i]);
    d(1) = c.d1;
    a(0) = 0x2000;
    EXPECT_EQ(step(), c.cycles);
    EXPECT_EQ(cpu().pc, kCode + 2 * c.code.size());
  }
}

// Register counts: D1 holds the count, D0 the operand. The upper bits of D0 outside the
// operand size must survive.
TEST_F(BitShiftTest, RegisterCountsAtAndBeyondTheSize) {
  struct Case {
    const char* text;
    uint16_t opcode;
    uint32_t d0;
    uint32_t count;
    uint32_t ccr_in;
    uint32_t d0_out;
    uint32_t ccr_out;
  } cases[] = {
      // clang-format off
      {"ASL.B #1: sign change sets V", 0xE300, 0xAAAAAA40, 0, 0x00, 0xAAAAAA80, kSrN | kSrV},
      {"ASL.B by 9 of 1: all out, V", 0xE320, 0x12345601, 9, 0x11, 0x12345600, kSrZ | kSrV},
      {"ASL.L by 32: C = bit 0", 0xE3A0, 0x00000003, 32, 0x00, 0, kSrX | kSrZ | kSrV | kSrC},
      {"ASL.W by 15 of 0xFFFF: V clear", 0xE360, 0x0000FFFF, 15, 0x00, 0x8000, kSrX | kSrN | kSrC},
      {"ASL.W by 16 of 0xFFFF: V set", 0xE360, 0x0000FFFF, 16, 0x00, 0, kSrX | kSrZ | kSrV | kSrC},
      {"ASR.W by 40 of 0x8000", 0xE260, 0x00008000, 40, 0x00, 0xFFFF, kSrX | kSrN | kSrC},
      {"LSR.L by 32 of the sign bit", 0xE2A8, 0x80000000, 32, 0x00, 0, kSrX | kSrZ | kSrC},
      {"LSR.L by 33: nothing left", 0xE2A8, 0x80000000, 33, 0x11, 0, kSrZ},
      {"LSL.W by 16: C = bit 0", 0xE368, 0x00000001, 16, 0x00, 0, kSrX | kSrZ | kSrC},
      {"ROL.B by 8: operand kept, C = bit 0", 0xE338, 0x00000081, 8, 0x00, 0x81, kSrN | kSrC},
      {"ROR.L by 64 is by 0: C clear", 0xE2B8, 0x80000001, 64, 0x11, 0x80000001, kSrX | kSrN},
      {"ROXR.B by 9: operand and X kept, C = X", 0xE230, 0x00000055, 9, kSrX, 0x55, kSrX | kSrC},
      {"ROXL.L by 34 is by 1", 0xE3B0, 0x80000000, 34, 0x00, 0, kSrX | kSrZ | kSrC},
      {"LSL.W by 0: X kept, C clear", 0xE368, 0x00008000, 0, kSrX | kSrC, 0x8000, kSrX | kSrN},
      {"ROXL.W by 0: C = X", 0xE370, 0x00000000, 0, kSrX, 0, kSrX | kSrZ | kSrC},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();  // a fresh machine for each case
    load(kCode, {c.opcode});
    d(0) = c.d0;
    d(1) = c.count;
    cpu().store_sr(0x2700 | c.ccr_in);
    step();
    EXPECT_EQ(d(0), c.d0_out);
    EXPECT_EQ(ccr(), c.ccr_out);
  }
}

TEST_F(BitShiftTest, OpcodesOutsideTheValidModesStayIllegal) {
  struct Case {
    const char* text;
    uint16_t opcode;
    bool valid;
  } cases[] = {
      // clang-format off
      {"BTST D0,#imm", 0x013C, true},
      {"BTST D0,d16(PC)", 0x013A, true},
      {"BCHG D0,d16(PC)", 0x017A, false},
      {"BTST #n,d8(PC,Xn)", 0x083B, true},
      {"BTST #n,#imm", 0x083C, false},
      {"BSET #n,A0", 0x08C8, false},
      {"ASL.W d16(PC)", 0xE1FA, false},
      {"ASL.W A0 as memory form", 0xE1C8, false},
      {"68020 bit field opcode", 0xE8C0, false},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(has_instruction(c.opcode), c.valid);
  }
  EXPECT_EQ(build_diagnostics(), "");
}

}  // namespace
}  // namespace koru::test
