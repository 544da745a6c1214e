// The arithmetic family where the single-step suite says little: the cycle costs the
// handlers return, the zero flag of the extended forms in a multi-precision chain, the
// byte step on A7 and the execution history of the operands read outside the common
// addressing routines.

#include <gtest/gtest.h>

#include <vector>

#include "support/cpu_fixture.h"

namespace koru::test {
namespace {

class ArithmeticTest : public CpuTest {
 protected:
  static constexpr uint32_t kData = 0x2000;

  void SetUp() override {
    CpuTest::SetUp();
    restart({});
  }

  // Places an instruction at kCode and starts over from the fixture's registers, for one
  // case of a table; returns the address after the instruction.
  uint32_t restart(const std::vector<uint16_t>& words) {
    CpuState& c = cpu();
    for (uint32_t& r : c.regs) r = 0;
    a(0) = kData;
    a(1) = kData + 0x100;
    c.regs[15] = c.ssp = kStack;
    c.store_sr(0x2700);
    c.pc = kCode;
    uint32_t address = kCode;
    for (uint16_t w : words) {
      load(address, {w});
      address += 2;
    }
    return address;
  }

  TraceEntry last_trace() const {
    const CpuState& c = machine.cpu;
    return c.history(c.trace_index());
  }
};

struct CostCase {
  const char* text;
  std::vector<uint16_t> words;
  uint32_t cost;
};

// The flat tables of earlier versions (CPUTIMING 1); the chip's costs are the
// single-step suite's and timing_test.cpp's.
TEST_F(ArithmeticTest, CostsFollowTheTimingTable) {
  use_flat_timing();
  const CostCase cases[] = {
      {"ADD.B D1,D0", {0xD001}, 4},
      {"ADD.L D1,D0", {0xD081}, 6},
      {"ADD.L (A0),D0", {0xD090}, 4},
      {"ADD.W D0,(A0)", {0xD150}, 8},
      {"ADDA.W D1,A0", {0xD0C1}, 8},
      {"ADDA.L A1,A0", {0xD1C9}, 6},
      {"ADDA.L (A1),A0", {0xD1D1}, 8},
      {"SUBA.L #1,A0", {0x91FC, 0x0000, 0x0001}, 8},
      {"CMP.W (A0),D0", {0xB050}, 4},
      {"CMP.L D1,D0", {0xB081}, 6},
      {"CMPA.W D1,A0", {0xB0C1}, 8},
      {"ADDI.W #1,D0", {0x0640, 0x0001}, 8},
      {"SUBI.B #1,(A0)", {0x0410, 0x0001}, 12},
      {"SUBI.L #1,D0", {0x0480, 0x0000, 0x0001}, 16},
      {"ADDI.L #1,(A0)", {0x0690, 0x0000, 0x0001}, 20},
      {"CMPI.B #1,D0", {0x0C00, 0x0001}, 8},
      {"CMPI.W #1,D0", {0x0C40, 0x0001}, 14},
      {"CMPI.W #1,(A0)", {0x0C50, 0x0001}, 12},
      {"CMPI.L #1,(A0)", {0x0C90, 0x0000, 0x0001}, 20},
      {"ADDQ.W #1,D0", {0x5240}, 4},
      {"ADDQ.L #1,(A0)", {0x5290}, 8},
      {"SUBQ.W #1,A0", {0x5348}, 8},
      {"NEG.B D0", {0x4400}, 6},
      {"NEG.W 16(A0)", {0x4468, 0x0010}, 12},
      {"NEGX.L (A0)", {0x4090}, 12},
      {"CLR.L D0", {0x4280}, 6},
      {"CLR.W (A0)", {0x4250}, 8},
      {"TST.L (A0)", {0x4A90}, 4},
      {"TAS D0", {0x4AC0}, 4},
      {"TAS (A0)+", {0x4AD8}, 14},
      {"CMPM.B (A0)+,(A1)+", {0xB308}, 12},
      {"CMPM.L (A0)+,(A1)+", {0xB388}, 20},
      {"ADDX.L D1,D0", {0xD181}, 8},
      {"ADDX.W -(A1),-(A0)", {0xD149}, 18},
      {"SUBX.L -(A1),-(A0)", {0x9189}, 30},
      {"CHK.W (A0),D0", {0x4190}, 14},
      {"CHK.W #5,D0", {0x41BC, 0x0005}, 14},
  };
  for (const CostCase& t : cases) {
    uint32_t next = restart(t.words);
    poke32(kData, 5);  // D0 = 0 lies within every CHK bound
    EXPECT_EQ(step(), t.cost) << t.text;
    EXPECT_EQ(cpu().pc, next) << t.text;
  }
}

// ADDX, SUBX and NEGX only ever clear Z, so that after a chain over a number wider than
// a register Z tells whether the whole number is zero.
struct ExtendedCase {
  const char* text;
  uint16_t opcode;  // operates on D0 (and D1)
  uint32_t d0, d1;
  uint32_t ccr_in;
  uint32_t result;
  uint32_t ccr_out;
};

TEST_F(ArithmeticTest, ExtendedFormsClearZButNeverSetIt) {
  const ExtendedCase cases[] = {
      {"ADDX.L zero result keeps Z clear", 0xD181, 0, 0, 0x00, 0, 0x00},
      {"ADDX.L zero result keeps Z set", 0xD181, 0, 0, 0x04, 0, 0x04},
      {"ADDX.B carry into zero", 0xD101, 0xFF, 0x00, 0x14, 0x00, 0x15},
      {"ADDX.W non-zero clears Z", 0xD141, 0x7FFF, 0x0000, 0x14, 0x8000, 0x0A},
      {"SUBX.W borrow of X", 0x9141, 0, 0, 0x14, 0xFFFF, 0x19},
      {"NEGX.B -1 with X", 0x4000, 0xFF, 0, 0x14, 0x00, 0x15},
      {"NEGX.B 0x7F with X", 0x4000, 0x7F, 0, 0x14, 0x80, 0x19},
      {"NEGX.W most negative", 0x4040, 0x8000, 0, 0x04, 0x8000, 0x1B},
      {"NEGX.L zero without X", 0x4080, 0, 0, 0x04, 0, 0x04},
  };
  for (const ExtendedCase& t : cases) {
    restart({t.opcode});
    d(0) = t.d0;
    d(1) = t.d1;
    cpu().store_sr(0x2700 | t.ccr_in);
    step();
    EXPECT_EQ(d(0), t.result) << t.text;
    EXPECT_EQ(ccr(), t.ccr_out) << t.text;
  }
}

TEST_F(ArithmeticTest, SixtyFourBitChainTestsTheWholeNumberForZero) {
  // SUB.L D3,D1 ; SUBX.L D2,D0: D0:D1 - D2:D3
  load(kCode, {0x9283, 0x9182});
  d(0) = 0x00000001;
  d(1) = 0x00000000;
  d(2) = 0x00000000;
  d(3) = 0x00000001;
  steps(2);
  EXPECT_EQ(d(0), 0u);
  EXPECT_EQ(d(1), 0xFFFFFFFFu);
  EXPECT_EQ(ccr() & kSrZ, 0u) << "the low half was not zero";

  restart({0x9283, 0x9182});
  d(0) = 0x00000001;
  d(1) = 0x00000005;
  d(2) = 0x00000001;
  d(3) = 0x00000005;
  steps(2);
  EXPECT_EQ(d(0) | d(1), 0u);
  EXPECT_EQ(ccr() & kSrZ, kSrZ);
}

TEST_F(ArithmeticTest, CmpmByteStepsA7ByAWord) {
  load(kCode, {0xBF0F});  // CMPM.B (A7)+,(A7)+
  poke8(kStack, 0x12);
  poke8(kStack + 2, 0x12);
  step();
  EXPECT_EQ(a(7), kStack + 4);
  EXPECT_EQ(ccr() & kSrZ, kSrZ) << "compared the bytes at A7 and A7 + 2";
}

TEST_F(ArithmeticTest, ExtendedMemoryFormRecordsTheDestination) {
  load(kCode, {0xD189});  // ADDX.L -(A1),-(A0)
  poke32(kData - 4, 0x0000FFFF);
  poke32(kData + 0x100 - 4, 0x00010001);
  step();
  EXPECT_EQ(peek32(kData - 4), 0x00020000u);
  EXPECT_EQ(a(0), kData - 4);
  EXPECT_EQ(a(1), kData + 0x100 - 4);
  const TraceEntry e = last_trace();
  EXPECT_EQ(e.kind, kTraceMem32);
  EXPECT_EQ(e.address, kData - 4);
  EXPECT_EQ(e.value, 0x00020000u);
}

TEST_F(ArithmeticTest, CmpmRecordsTheDestinationOperand) {
  load(kCode, {0xB388});  // CMPM.L (A0)+,(A1)+
  poke32(kData, 0x11112222);
  poke32(kData + 0x100, 0x11112223);
  step();
  EXPECT_EQ(a(0), kData + 4);
  EXPECT_EQ(a(1), kData + 0x104);
  EXPECT_EQ(ccr(), 0u);
  const TraceEntry e = last_trace();
  EXPECT_EQ(e.kind, kTraceMem32);
  EXPECT_EQ(e.address, kData + 0x100);
  EXPECT_EQ(e.value, 0x11112223u);
}

}  // namespace
}  // namespace koru::test
