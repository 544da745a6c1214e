// FE calls served on the host: operands in D0-D3 or on the stack, results and the
// condition codes as the FLOAT2.X driver reports them.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "cpu/mc68_etc.h"
#include "support/cpu_fixture.h"

namespace koru::test {
namespace {

// Runs single FE opcodes through the CPU core and compares registers, stack memory, PC and
// condition codes with expected values. The fixture turns the fpu option on and gives the line-F
// and address-error vectors separate handler addresses, so the final PC tells a served call (kCode
// + 2) from one that raised an exception. Registers, A7 and memory carry over from one call to the
// next within a test, so loops reload what the previous pass may have changed. The served calls
// tested from 0x00 to 0x7D work on data registers, those from 0xE1 to 0xFD on operands at A7.
constexpr uint32_t kLineFHandler = 0x4000;
constexpr uint32_t kAddressErrorHandler = 0x4800;
constexpr uint32_t kC = kSrC, kV = kSrV, kZ = kSrZ, kN = kSrN;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class FeCallTest : public CpuTest {
 protected:
  void SetUp() override {
    CpuTest::SetUp();
    machine.options.fpu = 1;
    poke32(kVectorLineF, kLineFHandler);
    poke32(kVectorAddressError, kAddressErrorHandler);
  }

  // Executes FE call n at kCode with the condition codes `ccr`; returns its cost.
  uint32_t call(uint32_t n, uint32_t ccr = 0) {
    // FE calls are line-F opcodes with the call number in the low byte: call 0x2B is the word
    // 0xFE2B.
    load(kCode, {static_cast<uint16_t>(0xFE00 | n)});
    cpu().pc = kCode;
    // Only the five condition codes (X, N, Z, V, C) are replaced. The system byte stays, so a test
    // that has switched to user mode before the call still runs in user mode.
    cpu().store_sr((cpu().sr() & ~0x1Fu) | ccr);
    return step();
  }

  // A double occupies two consecutive registers with the high long in the first: 1.0 in D0 gives
  // D0 = 0x3FF00000 and D1 = 0.
  void set_double(int first_reg, double v) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    d(first_reg) = static_cast<uint32_t>(bits >> 32);
    d(first_reg + 1) = static_cast<uint32_t>(bits);
  }
  double double_in(int first_reg) {
    // The high long must be widened before the shift, as shifting a 32-bit value by 32 is
    // undefined in C++.
    return std::bit_cast<double>(static_cast<uint64_t>(d(first_reg)) << 32 | d(first_reg + 1));
  }
  // Big-endian layout as the 68000 sees it: sign and exponent are in the long at the lower
  // address.
  void poke_double(uint32_t address, double v) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    poke32(address, static_cast<uint32_t>(bits >> 32));
    poke32(address + 4, static_cast<uint32_t>(bits));
  }
  double peek_double(uint32_t address) {
    return std::bit_cast<double>(static_cast<uint64_t>(peek32(address)) << 32 | peek32(address + 4));
  }

  // The line-F exception was taken with the opcode's address on the stack.
  void expect_line_f_at_opcode() {
    EXPECT_EQ(cpu().pc, kLineFHandler);
    // The frame is six bytes, SR at A7 and PC two bytes above it. The check counts down from
    // kStack, so A7 must equal kStack before the call.
    EXPECT_EQ(a(7), kStack - 6);
    EXPECT_EQ(peek32(kStack - 4), kCode);
  }
};

// Same value, NaNs of either sign counting as equal.
void expect_same(double expected, double actual) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    // Comparing bits instead of values keeps 0.0 and -0.0 apart, which == would not; the -0.0 row
    // of call 0x35 depends on it.
    EXPECT_EQ(std::bit_cast<uint64_t>(expected), std::bit_cast<uint64_t>(actual)) << expected << " vs " << actual;
  }
}

TEST_F(FeCallTest, SettingOffLeavesTheCallToTheDriver) {
  machine.options.fpu = 0;
  set_double(0, 1.0);
  set_double(2, 2.0);
  call(0x2B);
  expect_line_f_at_opcode();
  EXPECT_EQ(d(0), 0x3FF00000u);  // not computed
}

TEST_F(FeCallTest, UnlistedCallsTakeLineFWithTheSettingOn) {
  for (uint32_t n : {0x04u, 0x05u, 0x07u, 0x0Au, 0x32u, 0x3Du, 0x4Eu, 0x62u, 0xDFu, 0xFEu, 0xFFu}) {
    SCOPED_TRACE(n);
    // The previous pass left a six-byte exception frame on the stack, and
    // expect_line_f_at_opcode() expects exactly one below kStack.
    a(7) = kStack;
    call(n);
    expect_line_f_at_opcode();
  }
}

TEST_F(FeCallTest, DoubleAdditionServedInOneInstruction) {
  set_double(0, 1.0);
  set_double(2, 2.0);
  // C and V go in set so that the call has to clear them, not merely leave them alone.
  uint32_t cost = call(0x2B, kC | kV);
  EXPECT_EQ(d(0), 0x40080000u);
  EXPECT_EQ(d(1), 0u);
  EXPECT_EQ(ccr(), 0u);
  EXPECT_EQ(cpu().pc, kCode + 2);
  EXPECT_EQ(cost, 8u);
  // A served call is recorded in the history like an ordinary instruction that writes a 32-bit
  // register: the value is D0, the high long of 3.0.
  const TraceEntry e = cpu().history(cpu().trace_index());
  EXPECT_EQ(e.pc, kCode);
  EXPECT_EQ(e.kind, kTraceReg32);
  EXPECT_EQ(e.value, 0x40080000u);
}

// The second operand must come back unchanged in D2/D3. Remainders follow the truncated quotient:
// -7.5 / 2 = -3.75 is cut to -3, leaving -7.5 + 6 = -1.5. A zero divisor is reported in C and Z,
// overflow in C and V, underflow in C alone.
TEST_F(FeCallTest, DoubleBinaryOperations) {
  struct Case {
    uint32_t n;
    double a, b, result;
    uint32_t ccr;
  } cases[] = {
      // clang-format off
      {0x2C, 1.0, 2.5, -1.5, 0},
      {0x2D, 1e308, 10.0, kInf, kC | kV},           // overflow
      {0x2D, 1e-300, 1e-300, 0.0, kC},              // underflow
      {0x2E, 1.0, 0.0, kInf, kC | kZ},
      {0x2E, -1.0, 0.0, -kInf, kC | kZ},
      {0x2E, 0.0, 0.0, kNaN, kC | kZ},              // a zero divisor whatever the dividend
      {0x2E, 7.0, 2.0, 3.5, 0},
      {0x2F, -7.5, 2.0, -1.5, 0},                   // sign of the first operand
      {0x2F, 7.5, 0.0, kNaN, kC | kZ},
      {0x3F, 2.0, 10.0, 1024.0, 0},
      {0x3F, 10.0, 400.0, kInf, kC | kV},
      // clang-format on
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << t.n << " " << t.a << " " << t.b);
    set_double(0, t.a);
    set_double(2, t.b);
    call(t.n);
    expect_same(t.result, double_in(0));
    EXPECT_EQ(ccr(), t.ccr);
    EXPECT_EQ(double_in(2), t.b);
  }
}

TEST_F(FeCallTest, CompareAndTestSetOnlyTheirFlags) {
  struct Case {
    uint32_t n;
    double a, b;
    uint32_t ccr;
  } cases[] = {
      // clang-format off
      {0x29, 1.0, 2.0, kN | kC},
      {0x29, 2.0, 1.0, 0},
      {0x29, -0.0, 0.0, kZ},
      {0x29, kNaN, 1.0, 0},  // unordered
      {0x28, 0.0, 0, kZ},
      {0x28, -0.0, 0, kZ},
      {0x28, -3.0, 0, kN},
      {0x28, 3.0, 0, 0},
      // clang-format on
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << t.n << " " << t.a << " " << t.b);
    set_double(0, t.a);
    set_double(2, t.b);
    uint32_t before = d(0);
    // All five flags go in set, which shows both what the call clears and what it leaves. Testing
    // -3.0 with 0x28 keeps X, V and C and sets N, giving 0x1B; comparing 2.0 with 1.0 through 0x29
    // leaves only X and V, 0x12.
    call(t.n, kSrX | kN | kZ | kC | kV);
    // X and V are not touched; C only by the compare.
    uint32_t kept = kSrX | kV | (t.n == 0x28 ? kC : 0);
    EXPECT_EQ(ccr(), kept | t.ccr);
    // Neither call returns a value, so the high long of the first operand must survive.
    EXPECT_EQ(d(0), before);
  }
}

// Range errors here do not all look like those of the binary operations: 0x3B of 1000.0 overflows
// to infinity with C alone, without V. A denormal operand sets C in 0x38 and 0x4D; halving the
// smallest denormal falls midway between it and zero and rounds to the even one, 0.0.
TEST_F(FeCallTest, DoubleUnaryOperations) {
  const double denorm = std::numeric_limits<double>::denorm_min();
  struct Case {
    uint32_t n;
    double x, result;
    uint32_t ccr;
  } cases[] = {
      // clang-format off
      {0x2A, 2.0, -2.0, 0},
      {0x30, -2.0, 2.0, 0},
      {0x31, -1.5, -1.0, 0},
      {0x31, 1.25, 2.0, 0},
      {0x35, -3.0, -1.0, 0},
      {0x35, 0.5, 1.0, 0},
      {0x35, -0.0, -0.0, 0},
      {0x36, 0.0, 0.0, 0},
      {0x37, 0.0, 1.0, 0},
      {0x39, 0.0, 0.0, 0},
      {0x38, 0.0, 0.0, 0},
      {0x38, denorm, std::tan(denorm), kC},         // denormal operand
      {0x3A, 1.0, 0.0, 0},
      {0x3A, 0.0, -kInf, kC | kZ},
      {0x3B, 0.0, 1.0, 0},
      {0x3B, 1000.0, kInf, kC},
      {0x3B, -1000.0, 0.0, kC},
      {0x3C, 4.0, 2.0, 0},
      {0x3C, 0.0, 0.0, kZ},
      {0x3C, -4.0, kNaN, kC},
      {0x4B, 1.5, 2.5, 0},
      {0x4C, 1.5, 0.5, 0},
      {0x4D, 3.0, 1.5, 0},
      {0x4D, denorm, 0.0, kC},
      // clang-format on
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << t.n << " " << t.x);
    set_double(0, t.x);
    call(t.n);
    expect_same(t.result, double_in(0));
    EXPECT_EQ(ccr(), t.ccr);
  }
}

TEST_F(FeCallTest, FlaglessOperationsKeepTheConditionCodes) {
  for (uint32_t n : {0x2Au, 0x30u, 0x31u, 0x35u, 0x36u, 0x4Bu, 0x60u, 0x1Au, 0x1Eu}) {
    SCOPED_TRACE(n);
    // The same bits serve operands of other types: 0x1A reads D0 = 0xBFF00000 as a long and 0x1E
    // reads it as the single -1.875. The results do not matter here, only the flags.
    set_double(0, -1.0);
    call(n, 0x1F);
    EXPECT_EQ(ccr(), 0x1Fu);
  }
}

// Results must overflow and underflow at the limits of a float: 3e38 x 10 = 3e39 exceeds the float
// maximum of about 3.4e38, although a double holds it easily. Computing in double without
// narrowing before the flags are set would miss the C and V of that row.
TEST_F(FeCallTest, SinglePrecisionComputesInFloat) {
  struct Case {
    uint32_t n;
    float a, b, result;
    uint32_t ccr;
  } cases[] = {
      // clang-format off
      {0x5B, 1.5f, 2.25f, 3.75f, 0},
      {0x5D, 3e38f, 10.0f, std::numeric_limits<float>::infinity(), kC | kV},  // fits a double
      {0x5D, 1e-30f, 1e-30f, 0.0f, kC},
      {0x5E, 1.0f, 0.0f, std::numeric_limits<float>::infinity(), kC | kZ},
      {0x5F, -7.5f, 2.0f, -1.5f, 0},
      {0x59, 1.0f, 2.0f, 1.0f, kN | kC},
      {0x6C, -1.0f, 0, std::numeric_limits<float>::quiet_NaN(), kC},
      {0x6A, 0.0f, 0, -std::numeric_limits<float>::infinity(), kC | kZ},
      {0x6B, 100.0f, 0, std::numeric_limits<float>::infinity(), kC},  // e^100 fits a double
      {0x65, -2.0f, 0, -1.0f, 0},
      {0x7D, 3.0f, 0, 1.5f, 0},
      // clang-format on
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << t.n << " " << t.a << " " << t.b);
    d(0) = std::bit_cast<uint32_t>(t.a);
    d(1) = std::bit_cast<uint32_t>(t.b);
    // A single fills one register, so the second operand is in D1, not D2. The pattern shows up a
    // call that treats its operands as doubles and writes beyond them.
    d(2) = d(3) = 0x55555555;
    call(t.n);
    float r = std::bit_cast<float>(d(0));
    // A NaN compares unequal even to itself, so it needs a check of its own.
    if (std::isnan(t.result)) {
      EXPECT_TRUE(std::isnan(r));
    } else {
      EXPECT_EQ(r, t.result);
    }
    EXPECT_EQ(ccr(), t.ccr);
    EXPECT_EQ(d(1), std::bit_cast<uint32_t>(t.b));
    EXPECT_EQ(d(2), 0x55555555u);
  }
}

// Conversion to long truncates toward zero, and the range applies to the truncated value:
// 2147483647.9 still gives 0x7FFFFFFF, while 2147483648.0 is out of range. Failures return
// 0x80000000, which is also the correct result for -2147483648.9, so only C tells the two apart.
TEST_F(FeCallTest, Conversions) {
  const double denorm = std::numeric_limits<double>::denorm_min();
  // Long results.
  struct ToLong {
    uint32_t n;
    double x;
    uint32_t result;
    uint32_t ccr;
  } to_long[] = {
      // clang-format off
      {0x1B, -2.7, 0xFFFFFFFE, 0},
      {0x1B, 2147483647.9, 0x7FFFFFFF, 0},
      {0x1B, -2147483648.9, 0x80000000, 0},
      {0x1B, 2147483648.0, 0x80000000, kC},
      {0x1B, 1e10, 0x80000000, kC},
      {0x1B, kNaN, 0x80000000, kC},
      {0x1B, denorm, 0, kC},
      {0x1D, 3.9, 3, 0},
      {0x1D, -1e20, 0x80000000, kC},
      // clang-format on
  };
  for (const ToLong& t : to_long) {
    SCOPED_TRACE(testing::Message() << std::hex << t.n << " " << t.x);
    // 0x1B takes a double from D0/D1, 0x1D a single from D0 alone.
    if (t.n == 0x1B) {
      set_double(0, t.x);
    } else {
      d(0) = std::bit_cast<uint32_t>(static_cast<float>(t.x));
    }
    // C goes in set, so a conversion that succeeds has to clear it.
    call(t.n, kC);
    EXPECT_EQ(d(0), t.result);
    EXPECT_EQ(ccr(), t.ccr);
  }

  d(0) = 0xFFFFFFFF;
  call(0x1A);
  EXPECT_EQ(double_in(0), -1.0);
  // 2^24 + 1 needs 25 significant bits and a float has 24; the tie goes to the even neighbour,
  // 16777216.
  d(0) = 16777217;  // rounds in single precision
  call(0x1C);
  EXPECT_EQ(std::bit_cast<float>(d(0)), 16777216.0f);
  d(0) = std::bit_cast<uint32_t>(0.1f);
  call(0x1E);
  // Widening is exact, so the result is the rounded float 0.1f, not the nearest double to 0.1.
  EXPECT_EQ(double_in(0), static_cast<double>(0.1f));

  struct ToSingle {
    double x;
    float result;
    uint32_t ccr;
  } to_single[] = {
      // clang-format off
      {1.5, 1.5f, 0},
      {1e300, std::numeric_limits<float>::infinity(), kC},
      {1e-300, 0.0f, kC},
      // clang-format on
  };
  for (const ToSingle& t : to_single) {
    SCOPED_TRACE(t.x);
    set_double(0, t.x);
    call(0x1F, kC);
    EXPECT_EQ(std::bit_cast<float>(d(0)), t.result);
    EXPECT_EQ(ccr(), t.ccr);
  }
}

// Failure is reported in C with no exception taken. A zero divisor leaves both operands as they
// were, and so does 0x80000000 / -1, whose quotient 2^31 does not fit a signed long. An
// overflowing product keeps its low 32 bits: 0xFFFFFFFF x 2 gives 0xFFFFFFFE. Two calls also
// return a value in D1: 0x08 the low half of a 64-bit product with the high half in D0, 0x09 the
// remainder, as in 100 / 7 = 14 rest 2.
TEST_F(FeCallTest, IntegerCalls) {
  struct Case {
    uint32_t n, d0, d1, result0, result1;
    bool carry;
  } cases[] = {
      // clang-format off
      {0x00, 3, 0xFFFFFFFC, 0xFFFFFFF4, 0xFFFFFFFC, false},   // 3 x -4
      {0x00, 0x10000, 0x10000, 0, 0x10000, true},
      {0x00, 0x80000000, 0xFFFFFFFF, 0x80000000, 0xFFFFFFFF, true},
      {0x01, 7, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFE, false},   // 7 / -2 truncates
      {0x01, 7, 0, 7, 0, true},
      {0x01, 0x80000000, 0xFFFFFFFF, 0x80000000, 0xFFFFFFFF, true},
      {0x02, 0xFFFFFFF9, 2, 0xFFFFFFFF, 2, false},            // -7 rem 2 = -1
      {0x02, 5, 0, 5, 0, true},
      {0x02, 0x80000000, 0xFFFFFFFF, 0x80000000, 0xFFFFFFFF, true},
      {0x03, 0xFFFFFFFF, 2, 0xFFFFFFFE, 2, true},
      {0x03, 0x8000, 0x10000, 0x80000000, 0x10000, false},
      {0x06, 0xFFFFFFFF, 10, 5, 10, false},
      {0x06, 9, 0, 9, 0, true},
      {0x08, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 1, false},
      {0x09, 100, 7, 14, 2, false},
      {0x09, 0xFFFFFFFF, 0x10, 0x0FFFFFFF, 0xF, false},
      {0x09, 100, 0, 100, 0, true},
      // clang-format on
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << t.n << " " << t.d0 << " " << t.d1);
    d(0) = t.d0;
    d(1) = t.d1;
    call(t.n, kC | kV);
    EXPECT_EQ(d(0), t.result0);
    EXPECT_EQ(d(1), t.result1);
    // V goes in set and must survive, while C is rewritten either way.
    EXPECT_EQ(ccr(), kV | (t.carry ? kC : 0u));
    EXPECT_EQ(cpu().pc, kCode + 2);
  }
}

constexpr uint32_t kOperands = 0x6000;

TEST_F(FeCallTest, StackDoubleAdditionOverwritesTheFirstOperand) {
  a(7) = kOperands;
  poke_double(kOperands, 1.0);
  poke_double(kOperands + 8, 2.0);
  call(0xED, kC | kV);
  EXPECT_EQ(peek_double(kOperands), 3.0);
  EXPECT_EQ(peek_double(kOperands + 8), 2.0);
  // The call does not pop its operands; A7 still points at the result.
  EXPECT_EQ(a(7), kOperands);
  EXPECT_EQ(ccr(), 0u);
}

// The longs are listed upward from A7. A result replaces the first operand and may differ in size:
// 0xEA widens the single 1.5 to eight bytes and overwrites the 0x22222222 behind it. 0xE4 divides
// like 0x09 but leaves the divisor in place instead of storing a remainder there.
TEST_F(FeCallTest, StackCalls) {
  struct Case {
    uint32_t n;
    uint32_t in[4];
    uint32_t out[4];
    uint32_t ccr;
  } cases[] = {
      // clang-format off
      // long -> double grows the result to 8 bytes over the second long
      {0xE6, {0xFFFFFFFE, 0x11111111}, {0xC0000000, 0, 0, 0}, 0},
      {0xE7, {0xC0040000, 0}, {0xFFFFFFFE, 0}, 0},                    // -2.5 -> -2
      {0xE1, {0xFFFFFFF9, 2}, {0xFFFFFFFD, 2}, 0},                    // -7 / 2
      {0xE1, {0x80000000, 0xFFFFFFFF}, {0x80000000, 0xFFFFFFFF}, kC},
      {0xE4, {0xFFFFFFFF, 0x10}, {0x0FFFFFFF, 0x10}, 0},
      {0xE5, {0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}, kC},
      {0xE3, {0x10000, 0x10000}, {0, 0x10000}, kC},
      {0xEA, {0x3FC00000, 0x22222222}, {0x3FF80000, 0}, 0},            // 1.5f -> 1.5
      {0xEB, {0x3FF80000, 0}, {0x3FC00000, 0}, 0},
      {0xEC, {0x3FF00000, 0, 0x40000000, 0}, {0x3FF00000, 0, 0x40000000, 0}, kN | kC},
      {0xF0, {0x3FF00000, 0, 0, 0}, {0x7FF00000, 0, 0, 0}, kC | kZ},
      {0xF3, {0x3FC00000, 0x40100000}, {0x40700000, 0x40100000}, 0},   // 1.5f + 2.25f
      {0xF9, {0xBF800000, 0}, {0xBF800000, 0}, kN},
      {0xFA, {0x3FF00000, 0, 7}, {0x40000000, 0, 7}, 0},
      {0xFD, {0x3F800000, 9}, {0x00000000, 9}, 0},
      // clang-format on
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << t.n);
    a(7) = kOperands;
    for (int i = 0; i < 4; ++i) poke32(kOperands + 4 * i, t.in[i]);
    d(0) = 0x12345678;
    call(t.n);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(peek32(kOperands + 4 * i), t.out[i]) << i;
    EXPECT_EQ(ccr(), t.ccr);
    EXPECT_EQ(a(7), kOperands);
    // Stack calls must leave D0 alone, unlike the register forms that return their result in it.
    EXPECT_EQ(d(0), 0x12345678u);
  }
}

TEST_F(FeCallTest, OddStackOperandRaisesTheAddressError) {
  cpu().store_sr(0x0000);  // user mode: the frame goes to the supervisor stack
  // Set after the switch to user mode, so this changes the user stack pointer and leaves the
  // supervisor's at kStack for the frame.
  a(7) = kOperands + 1;
  call(0xED);
  EXPECT_EQ(cpu().pc, kAddressErrorHandler);
  // The address error frame is 14 bytes long with the access address two bytes in. It names the
  // first operand, so the fault comes on the first access.
  EXPECT_EQ(peek32(kStack - 14 + 2), kOperands + 1);  // access address
  EXPECT_EQ(cpu().usp, kOperands + 1);
}

}  // namespace
}  // namespace koru::test
