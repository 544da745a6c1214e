// The chip's costs where they depend on the operands, the path taken or the number of
// registers (the single-step suite checks every form; these are the cases a program's
// timing rests on), exceptions and the interrupt acknowledge, and CPUTIMING 1 bringing
// the flat tables back.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"
#include "support/cpu_fixture.h"

namespace koru::test {
namespace {

constexpr uint32_t kHandler = 0x3000;
constexpr uint16_t kNop = 0x4E71;

class TimingTest : public CpuTest {};

struct TimingCase {
  const char* text;
  std::vector<uint16_t> words;
  uint32_t d0, d1;
  uint32_t ccr;
  uint32_t cycles;
};

TEST_F(TimingTest, DataAndPathDependentCostsAreTheChips) {
  const TimingCase cases[] = {
      {"BEQ.S taken", {0x6702}, 0, 0, kSrZ, 10},
      {"BEQ.S not taken", {0x6702}, 0, 0, 0, 8},
      {"BNE.W taken", {0x6600, 0x0002}, 0, 0, 0, 10},
      {"BNE.W not taken", {0x6600, 0x0002}, 0, 0, kSrZ, 12},
      {"BRA.S", {0x6002}, 0, 0, 0, 10},
      {"BSR.W", {0x6100, 0x0002}, 0, 0, 0, 18},
      {"DBF D0 branches back", {0x51C8, 0xFFFE}, 5, 0, 0, 10},
      {"DBF D0 runs out", {0x51C8, 0xFFFE}, 0, 0, 0, 14},
      {"DBEQ D0 with Z set", {0x57C8, 0xFFFE}, 5, 0, kSrZ, 12},
      {"LSL.W D1,D0 by 5", {0xE368}, 1, 5, 0, 16},
      {"LSL.W D1,D0 by 63", {0xE368}, 1, 63, 0, 132},
      {"ROXL.L D1,D0 by 40", {0xE3B0}, 1, 40, 0, 88},
      {"ASR.L #8,D0", {0xE080}, 1, 0, 0, 24},
      {"MULU #0,D0", {0xC0FC, 0x0000}, 7, 0, 0, 42},
      {"MULU #$FFFF,D0", {0xC0FC, 0xFFFF}, 7, 0, 0, 74},
      {"MULS #$5555,D0", {0xC1FC, 0x5555}, 7, 0, 0, 74},
      {"MULS #$FFFF,D0", {0xC1FC, 0xFFFF}, 7, 0, 0, 44},
      {"DIVU #1,D0 overflows at once", {0x80FC, 0x0001}, 0x20000, 0, 0, 14},
      {"DIVU #1,D0 of 0", {0x80FC, 0x0001}, 0, 0, 0, 140},
      {"DIVS #-1,D0 overflows at once", {0x81FC, 0xFFFF}, 0x7FFFFFFF, 0, 0, 20},
      {"BCHG D1,D0 in the low word", {0x0340}, 0, 3, 0, 6},
      {"BCHG D1,D0 in the high word", {0x0340}, 0, 20, 0, 8},
      {"BCLR #3,D0", {0x0880, 0x0003}, 0, 0, 0, 12},
      {"SEQ D0 true", {0x57C0}, 0, 0, kSrZ, 6},
      {"SEQ D0 false", {0x57C0}, 0, 0, 0, 4},
      {"MOVEM.L D0-D7,-(A7)", {0x48E7, 0xFF00}, 0, 0, 0, 72},
      {"MOVEM.W (A7)+,D0-D3", {0x4C9F, 0x000F}, 0, 0, 0, 28},
      {"MOVE.W D0,-(A7)", {0x3F00}, 0, 0, 0, 8},
      {"JMP (xxx).L", {0x4EF9, 0x0000, 0x2000}, 0, 0, 0, 12},
      {"CHK #5,D0 within", {0x41BC, 0x0005}, 3, 0, 0, 14},
      {"CHK #5,D0 above", {0x41BC, 0x0005}, 9, 0, 0, 42},
      {"CHK #5,D0 negative", {0x41BC, 0x0005}, 0xFFFF, 0, 0, 44},
      {"DIVU #0,D0", {0x80FC, 0x0000}, 7, 0, 0, 42},
      {"TRAP #0", {0x4E40}, 0, 0, 0, 34},
      {"TRAPV with V set", {0x4E76}, 0, 0, kSrV, 34},
      {"ILLEGAL", {0x4AFC}, 0, 0, 0, 34},
      {"line F", {0xF000}, 0, 0, 0, 34},
  };
  for (const TimingCase& k : cases) {
    SCOPED_TRACE(k.text);
    SetUp();
    for (uint32_t v = 0; v < 64; ++v) poke32(v * 4, kHandler);
    uint32_t at = kCode;
    for (uint16_t w : k.words) {
      load(at, {w});
      at += 2;
    }
    d(0) = k.d0;
    d(1) = k.d1;
    cpu().store_sr(0x2700 | k.ccr);
    EXPECT_EQ(step(), k.cycles);
  }
}

// An interrupt's acknowledge and frame take 44 cycles before the handler's first
// instruction; the flat tables of earlier versions charge nothing for them, and their
// register-count shifts cost the same for every count.
TEST_F(TimingTest, InterruptAcknowledgeAndTheFlatTables) {
  load(kCode, {kNop, 0xE368});  // NOP; LSL.W D1,D0
  load(kHandler, {kNop});
  poke32(64 * 4, kHandler);
  cpu().store_sr(0x2000);
  set_pending(64, 3);
  EXPECT_EQ(step(), 44u + 4u);
  EXPECT_EQ(cpu().pc, kHandler + 2);

  use_flat_timing();
  SetUp();
  load(kCode, {kNop, 0xE368});
  load(kHandler, {kNop});
  poke32(64 * 4, kHandler);
  cpu().store_sr(0x2000);
  set_pending(64, 3);
  EXPECT_EQ(step(), 4u);
  d(1) = 40;
  cpu().pc = kCode + 2;
  cpu().attention |= kAttnRefetch;
  EXPECT_EQ(step(), 6u);
}

}  // namespace
}  // namespace koru::test
