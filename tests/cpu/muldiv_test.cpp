// MULU, MULS, DIVU, DIVS: the zero divide (which the single-step suite never draws),
// quotients at the edge of a word, the operands that would trap a host division, and
// the flat costs.

#include <gtest/gtest.h>

#include "support/cpu_fixture.h"

namespace koru::test {
namespace {

class MulDivTest : public CpuTest {};

constexpr uint16_t kDivuImmD0 = 0x80FC;
constexpr uint16_t kDivsImmD0 = 0x81FC;
constexpr uint16_t kMuluImmD0 = 0xC0FC;
constexpr uint16_t kMulsImmD0 = 0xC1FC;

// The flat tables of earlier versions (CPUTIMING 1); the chip's costs are the
// single-step suite's and timing_test.cpp's.
TEST_F(MulDivTest, ResultsFlagsAndCosts) {
  use_flat_timing();
  // N and Z are not defined after an overflow: `checked` leaves them out there.
  constexpr uint32_t kAll = 0x1F;
  constexpr uint32_t kNoNz = kAll & ~(kSrN | kSrZ);
  struct Case {
    const char* text;
    uint16_t opcode;
    uint32_t d0;
    uint16_t source;
    uint32_t d0_out;
    uint32_t ccr_out;
    uint32_t checked;
    uint32_t cycles;
  } cases[] = {
      {"DIVU 10 / 3", kDivuImmD0, 10, 3, 0x00010003, 0, kAll, 140},
      {"DIVU quotient 0xFFFF is negative", kDivuImmD0, 0x1FFFE, 2, 0x0000FFFF, kSrN, kAll, 140},
      {"DIVU 0xFFFFFFFF / 1 overflows", kDivuImmD0, 0xFFFFFFFF, 1, 0xFFFFFFFF, kSrV, kNoNz, 140},
      {"DIVS 10 / -3", kDivsImmD0, 10, 0xFFFD, 0x0001FFFD, kSrN, kAll, 158},
      {"DIVS -10 / 3: remainder takes the dividend's sign", kDivsImmD0, 0xFFFFFFF6, 3, 0xFFFFFFFD, kSrN, kAll, 158},
      {"DIVS -65536 / 2 = -32768 fits", kDivsImmD0, 0xFFFF0000, 2, 0x00008000, kSrN, kAll, 158},
      {"DIVS 65536 / 2 = 32768 overflows", kDivsImmD0, 0x00010000, 2, 0x00010000, kSrV, kNoNz, 158},
      {"DIVS 0x80000000 / -1 overflows", kDivsImmD0, 0x80000000, 0xFFFF, 0x80000000, kSrV, kNoNz, 158},
      {"MULU takes only the low word of Dn", kMuluImmD0, 0x1234FFFF, 0xFFFF, 0xFFFE0001, kSrN, kAll, 70},
      {"MULS -1 * 2", kMulsImmD0, 0x00000002, 0xFFFF, 0xFFFFFFFE, kSrN, kAll, 70},
      {"MULS -32768 * -32768", kMulsImmD0, 0x5A5A8000, 0x8000, 0x40000000, 0, kAll, 70},
      {"MULU by 0", kMuluImmD0, 0x0000FFFF, 0, 0, kSrZ, kAll, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (uint32_t x : {0u, kSrX}) {  // X is never changed
      SetUp();                       // a fresh machine for each case
      load(kCode, {c.opcode, c.source});
      d(0) = c.d0;
      cpu().store_sr(0x2700 | x | kSrC | kSrV);
      EXPECT_EQ(step(), c.cycles);
      EXPECT_EQ(d(0), c.d0_out);
      EXPECT_EQ(ccr() & c.checked, (c.ccr_out | x) & c.checked);
      EXPECT_EQ(cpu().pc, kCode + 4);
    }
  }
}

// A zero divisor takes vector 5 with the address after the instruction stacked, after
// the source operand's side effects; Dn stays, and the 68000 clears C.
TEST_F(MulDivTest, ZeroDivideStacksTheAddressAfterTheInstruction) {
  struct Case {
    const char* text;
    std::initializer_list<uint16_t> code;
    uint32_t stacked_pc;
    uint32_t a0_out;
  } cases[] = {
      {"DIVU #0,D0", {kDivuImmD0, 0x0000}, kCode + 4, 0x2000},
      {"DIVS (A0)+,D0", {0x81D8}, kCode + 2, 0x2002},
      {"DIVU d16(A0),D0", {0x80E8, 0x0010}, kCode + 4, 0x2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();  // a fresh machine for each case
    load(kCode, c.code);
    poke32(0x14, 0x3000);
    a(0) = 0x2000;
    d(0) = 0x12345678;
    uint32_t sr = 0x2700 | kSrX | kSrN | kSrC;
    cpu().store_sr(sr);
    step();
    EXPECT_EQ(cpu().pc, 0x3000u);
    EXPECT_EQ(d(0), 0x12345678u);
    EXPECT_EQ(a(0), c.a0_out);
    EXPECT_EQ(a(7), kStack - 6);
    EXPECT_EQ(peek32(kStack - 4), c.stacked_pc);
    // N, Z and V are undefined after a zero divide; X stays and C is cleared.
    EXPECT_EQ(peek16(kStack - 6) & ~(kSrN | kSrZ | kSrV), sr & ~(kSrN | kSrZ | kSrV | kSrC));
  }
}

}  // namespace
}  // namespace koru::test
