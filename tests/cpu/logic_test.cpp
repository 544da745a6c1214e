// The logic and decimal instructions. Their results and flags are checked by the
// single-step suite; these tests cover what it cannot see: interrupts released by a
// lowered mask, the costs, the privilege frame and the opcodes that must stay illegal.

#include <cstdint>

#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"
#include "support/cpu_fixture.h"

namespace koru::test {
namespace {

class LogicTest : public CpuTest {
 protected:
  static constexpr uint32_t kHandler = 0x3000;

  // User mode on the user stack; the supervisor stack stays at kStack.
  void enter_user() {
    cpu().store_sr(0x0000);
    cpu().ssp = kStack;
    a(7) = cpu().usp;
  }
  void set_vector(uint32_t offset, uint32_t handler) { poke32(offset, handler); }
};

// ---- SR forms ----

struct SrForm {
  const char* name;
  uint16_t opcode;
};
constexpr SrForm kSrForms[] = {{"ORI", 0x007C}, {"ANDI", 0x027C}, {"EORI", 0x0A7C}};

// In user mode the violation comes before the immediate is read: the stacked PC is the
// opcode's address and nothing of the instruction took effect.
TEST_F(LogicTest, SrFormsInUserModeTakeThePrivilegeViolationAtTheOpcode) {
  for (const SrForm& f : kSrForms) {
    SCOPED_TRACE(f.name);
    SetUp();
    enter_user();
    cpu().store_sr(0x0015);  // X Z C, which the frame must keep
    load(kCode, {f.opcode, 0xFFFF});
    set_vector(kVectorPrivilege, kHandler);
    step();
    EXPECT_EQ(cpu().pc, kHandler);
    EXPECT_EQ(cpu().sr(), 0x2015u);
    EXPECT_EQ(a(7), kStack - 6);
    EXPECT_EQ(cpu().usp, 0x7000u);
    EXPECT_EQ(peek16(kStack - 6), 0x0015u);  // the SR before the instruction
    EXPECT_EQ(peek32(kStack - 4), kCode);
  }
}

// A level-5 request held by mask 7 is taken once an SR form lowers the mask below 5: the
// status-register load itself re-evaluates the requests.
TEST_F(LogicTest, LoweringTheMaskReleasesAHeldInterrupt) {
  struct Case {
    uint16_t opcode;
    uint16_t imm;
    uint32_t new_sr;
    bool taken;
  };
  const Case cases[] = {
      {0x027C, 0xF8FF, 0x2000, true},   // ANDI: mask 0
      {0x0A7C, 0x0300, 0x2400, true},   // EORI: mask 4
      {0x027C, 0xFDFF, 0x2500, false},  // ANDI: mask 5 still holds level 5
  };
  constexpr uint32_t kLevel5Vector = 84 * 4;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.imm);
    SetUp();
    load(kCode, {k.opcode, k.imm, 0x7002});  // then MOVEQ #2,D0
    load(kHandler, {0x7001});                // MOVEQ #1,D0
    set_vector(kLevel5Vector, kHandler);
    cpu().irq.request_mask = 1u << (16 + 5);
    step();
    EXPECT_EQ(cpu().sr(), k.new_sr);
    EXPECT_EQ(cpu().irq.pending != 0, k.taken);
    step();
    if (k.taken) {
      EXPECT_EQ(d(0), 1u);
      EXPECT_EQ(cpu().pc, kHandler + 2);
      EXPECT_EQ(cpu().sr() & kSrMask, 0x0500u);
      EXPECT_EQ(peek16(kStack - 6), k.new_sr);
      EXPECT_EQ(peek32(kStack - 4), kCode + 4);
    } else {
      EXPECT_EQ(d(0), 2u);
      EXPECT_EQ(cpu().pc, kCode + 6);
    }
  }
}

// ---- costs ----

// The flat tables of earlier versions (CPUTIMING 1); the chip's costs are the
// single-step suite's and timing_test.cpp's.
TEST_F(LogicTest, Costs) {
  use_flat_timing();
  struct Case {
    const char* text;
    std::initializer_list<uint16_t> code;
    uint32_t cycles;
  };
  const Case cases[] = {
      {"ORI.B #,D1", {0x0001, 0x0012}, 8},
      {"ORI.W #,(A0)", {0x0050, 0x1234}, 16},
      {"ANDI.L #,D1", {0x0281, 0x1234, 0x5678}, 16},
      {"ANDI.L #,(A0)+", {0x0298, 0x1234, 0x5678}, 16},
      {"EORI.W #,D1", {0x0A41, 0x1234}, 8},
      {"EORI.W #,-(A0)", {0x0A60, 0x1234}, 12},
      {"EORI.L #,D1", {0x0A81, 0x1234, 0x5678}, 16},
      {"EORI.L #,(A0)", {0x0A90, 0x1234, 0x5678}, 12},
      {"ORI #,CCR", {0x003C, 0x0010}, 20},
      {"EORI #,SR", {0x0A7C, 0x0000}, 20},
      {"OR.W (A0),D1", {0x8250}, 4},
      {"OR.L D2,D1", {0x8282}, 6},
      {"OR.L #,D1", {0x82BC, 0x1234, 0x5678}, 4},
      {"AND.B D1,(A0)", {0xC310}, 8},
      {"AND.L D1,abs.L", {0xC3B9, 0x0000, 0x2000}, 8},
      {"EOR.W D1,D2", {0xB342}, 8},
      {"EOR.W D1,d16(A0)", {0xB368, 0x0010}, 16},
      {"EOR.L D1,D2", {0xB382}, 12},
      {"EOR.L D1,d8(A0,D0)", {0xB3B0, 0x0000}, 26},
      {"NOT.W D1", {0x4641}, 4},
      {"NOT.L D1", {0x4681}, 6},
      {"NOT.L (A0)", {0x4690}, 8},
      {"NBCD D1", {0x4801}, 6},
      {"NBCD -(A0)", {0x4820}, 14},
      {"ABCD D1,D2", {0xC501}, 6},
      {"SBCD -(A1),-(A2)", {0x8509}, 18},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    SetUp();
    load(kCode, k.code);
    a(0) = 0x2000;
    a(1) = 0x2100;
    a(2) = 0x2200;
    d(0) = 0;
    EXPECT_EQ(step(), k.cycles);
    EXPECT_EQ(cpu().pc, kCode + 2 * k.code.size());  // it ran, without an exception
  }
}

// ---- the edges of the opcode space ----

// Neighbours of these instructions that the MC68000 does not have stay illegal
// instructions (the later processors give several of them a meaning).
TEST_F(LogicTest, OpcodesOutsideTheInstructionsStayIllegal) {
  const uint16_t illegal[] = {
      0x00BC,  // ORI.L #,#imm
      0x00C0,  // ORI with size 11
      0x02FC,  // ANDI with size 11
      0x0A3D,  // EORI to mode 7 register 5
      0x4648,  // NOT.W A0
      0x4808,  // NBCD A0
      0x8140,  // OR.W D0,D0 in the <ea> destination form
      0x8188,  // OR.L D0,A0 in the <ea> destination form
      0xC180,  // AND.L D0,D0 in the <ea> destination form
      0x817C,  // OR.W D0,#imm
      0xB17C,  // EOR.W D0,#imm
      0xB13A,  // EOR.B D0,d16(PC)
  };
  for (uint16_t opcode : illegal) {
    SCOPED_TRACE(opcode);
    SetUp();
    load(kCode, {opcode, 0x0000, 0x0000});
    set_vector(kVectorIllegal, kHandler);
    step();
    EXPECT_EQ(cpu().pc, kHandler);
    EXPECT_EQ(peek32(kStack - 4), kCode);
  }
}

TEST_F(LogicTest, TheBuilderRegistersNoOpcodeTwice) { EXPECT_EQ(build_diagnostics(), ""); }

}  // namespace
}  // namespace koru::test
