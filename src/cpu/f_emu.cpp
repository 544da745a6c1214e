// Line-F opcodes with a record of their own: FLOAT2.X's FE calls (0xFE00-0xFEFF), served
// with the host's floating-point unit when the FPU setting is on, and the Human68k DOS
// calls (0xFF00-0xFFFF), which always go to the emulated line-F handler.
//
// An FE call takes its operands from D0-D3 or from the stack at A7 and reports errors in
// the condition codes the way the driver does; the host's floating-point exceptions stay
// masked and only its sticky status is read.

#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>

#include "cpu/em_trap.h"
#include "cpu/handler_table.h"
#include "cpu/m6a_acc.h"
#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"
#include "cpu/mc68_next.h"
#include "cpu/memory.h"

namespace koru {
namespace {

using FeRoutine = void (*)();

constexpr uint8_t kServedCost = 8;

uint32_t& reg(int n) { return machine.cpu.regs[n]; }
uint32_t stack_pointer() { return machine.cpu.regs[15]; }

void clear_ccr(uint32_t bits) { set_ccr_bits(bits, 0); }
void raise_ccr(uint32_t bits) { machine.cpu.ccr = static_cast<SrByte>(machine.cpu.ccr | bits); }

double make_double(uint32_t high, uint32_t low) {
  return std::bit_cast<double>(static_cast<uint64_t>(high) << 32 | low);
}
uint32_t high_long(double v) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(v) >> 32); }
uint32_t low_long(double v) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(v)); }

// ---- where a call finds its operands and leaves its result ----
// first() and second() read the two operands, put() writes the result over the first.

struct RegLong {
  using Value = uint32_t;
  static Value first() { return reg(0); }
  static Value second() { return reg(1); }
  static void put(Value v) { reg(0) = v; }
};

struct RegSingle {
  using Value = float;
  static Value first() { return std::bit_cast<float>(reg(0)); }
  static Value second() { return std::bit_cast<float>(reg(1)); }
  static void put(Value v) { reg(0) = std::bit_cast<uint32_t>(v); }
};

struct RegDouble {
  using Value = double;
  static Value first() { return make_double(reg(0), reg(1)); }
  static Value second() { return make_double(reg(2), reg(3)); }
  static void put(Value v) {
    reg(0) = high_long(v);
    reg(1) = low_long(v);
  }
};

// Stack operands go through the bus, so an odd or unmapped A7 faults as any access would.
// They take the plain slow paths: an FE call computes with the host's maths library, whose
// calls need the handler's stack frame anyway, so the register-preserving entry points
// would save nothing.
struct StackLong {
  using Value = uint32_t;
  static Value first() { return bus_read32(stack_pointer()); }
  static Value second() { return bus_read32(stack_pointer() + 4); }
  static void put(Value v) { bus_write32(stack_pointer(), v); }
};

struct StackSingle {
  using Value = float;
  static Value first() { return std::bit_cast<float>(bus_read32(stack_pointer())); }
  static Value second() { return std::bit_cast<float>(bus_read32(stack_pointer() + 4)); }
  static void put(Value v) { bus_write32(stack_pointer(), std::bit_cast<uint32_t>(v)); }
};

struct StackDouble {
  using Value = double;
  static Value at(uint32_t address) {
    uint32_t high = bus_read32(address);
    return make_double(high, bus_read32(address + 4));
  }
  static Value first() { return at(stack_pointer()); }
  static Value second() { return at(stack_pointer() + 8); }
  static void put(Value v) {
    bus_write32(stack_pointer(), high_long(v));
    bus_write32(stack_pointer() + 4, low_long(v));
  }
};

// ---- the host's floating-point status ----

void begin_host_operation() { std::feclearexcept(FE_ALL_EXCEPT); }

// Reads the sticky status of the operation just done and clears it for the next one.
int end_host_operation() {
  int status = std::fetestexcept(FE_OVERFLOW | FE_UNDERFLOW | FE_DIVBYZERO);
  std::feclearexcept(FE_ALL_EXCEPT);
  return status;
}

// Passing a result through a volatile store pins the operation before the status read:
// the compiler may otherwise move floating-point arithmetic past the library call.
template <class T>
T settle(T v) {
  volatile T pinned = v;
  return pinned;
}

template <class T>
bool subnormal(T v) {
  return std::fpclassify(v) == FP_SUBNORMAL;
}

// "C on error": overflow, underflow, or a denormal operand.
template <class T>
uint32_t error_carry(int status, T operand) {
  return ((status & (FE_OVERFLOW | FE_UNDERFLOW)) || subnormal(operand)) ? kSrC : 0;
}

// The arithmetic rule: C on overflow or underflow, V on overflow.
uint32_t arithmetic_flags(int status) {
  uint32_t f = (status & (FE_OVERFLOW | FE_UNDERFLOW)) ? kSrC : 0;
  return f | ((status & FE_OVERFLOW) ? kSrV : 0);
}

// ---- operations, each for float and double ----

struct Negate {
  template <class T>
  T operator()(T x) const {
    return -x;
  }
};
struct Absolute {
  template <class T>
  T operator()(T x) const {
    return std::fabs(x);
  }
};
struct Ceiling {
  template <class T>
  T operator()(T x) const {
    return std::ceil(x);
  }
};
struct Sign {
  template <class T>
  T operator()(T x) const {
    return x < 0 ? T(-1) : x > 0 ? T(1) : x;
  }
};
struct Sine {
  template <class T>
  T operator()(T x) const {
    return std::sin(x);
  }
};
struct Cosine {
  template <class T>
  T operator()(T x) const {
    return std::cos(x);
  }
};
struct Tangent {
  template <class T>
  T operator()(T x) const {
    return std::tan(x);
  }
};
struct ArcTangent {
  template <class T>
  T operator()(T x) const {
    return std::atan(x);
  }
};
struct Exponential {
  template <class T>
  T operator()(T x) const {
    return std::exp(x);
  }
};
struct PlusOne {
  template <class T>
  T operator()(T x) const {
    return x + T(1);
  }
};
struct MinusOne {
  template <class T>
  T operator()(T x) const {
    return x - T(1);
  }
};
struct Half {
  template <class T>
  T operator()(T x) const {
    return x * T(0.5);
  }
};
struct Add {
  template <class T>
  T operator()(T a, T b) const {
    return a + b;
  }
};
struct Subtract {
  template <class T>
  T operator()(T a, T b) const {
    return a - b;
  }
};
struct Multiply {
  template <class T>
  T operator()(T a, T b) const {
    return a * b;
  }
};
struct Divide {
  template <class T>
  T operator()(T a, T b) const {
    return a / b;
  }
};
struct Remainder {
  template <class T>
  T operator()(T a, T b) const {
    return std::fmod(a, b);
  }
};
struct Power {
  template <class T>
  T operator()(T a, T b) const {
    return std::pow(a, b);
  }
};

// ---- floating-point routines by flag rule ----

template <class L, class Op>
void unary() {
  L::put(Op{}(L::first()));
}

template <class L, class Op>
void unary_checked() {
  clear_ccr(kSrC);
  auto x = L::first();
  begin_host_operation();
  auto r = settle(Op{}(x));
  int status = end_host_operation();
  L::put(r);
  raise_ccr(error_carry(status, x));
}

template <class L, class Op>
void binary_arithmetic() {
  clear_ccr(kSrC | kSrV);
  auto a = L::first();
  auto b = L::second();
  begin_host_operation();
  auto r = settle(Op{}(a, b));
  int status = end_host_operation();
  L::put(r);
  raise_ccr(arithmetic_flags(status));
}

// A zero divisor counts as a division by zero whatever the dividend: the host raises no
// such status for 0/0, an infinite or NaN dividend, or a remainder by zero.
template <class L, class Op>
void binary_division() {
  clear_ccr(kSrC | kSrV | kSrZ);
  auto a = L::first();
  auto b = L::second();
  begin_host_operation();
  auto r = settle(Op{}(a, b));
  int status = end_host_operation();
  L::put(r);
  uint32_t f = arithmetic_flags(status);
  if (b == 0 || (status & FE_DIVBYZERO)) f |= kSrC | kSrZ;
  raise_ccr(f);
}

template <class L>
void test() {
  clear_ccr(kSrN | kSrZ);
  auto x = L::first();
  raise_ccr(x == 0 ? kSrZ : x < 0 ? kSrN : 0);
}

template <class L>
void compare() {
  clear_ccr(kSrN | kSrZ | kSrC);
  auto a = L::first();
  auto b = L::second();
  raise_ccr(a == b ? kSrZ : a < b ? kSrN | kSrC : 0);
}

template <class L>
void logarithm() {
  clear_ccr(kSrC | kSrZ);
  auto x = L::first();
  begin_host_operation();
  auto r = settle(std::log(x));
  int status = end_host_operation();
  L::put(r);
  raise_ccr(error_carry(status, x) | (x == 0 ? kSrC | kSrZ : 0));
}

template <class L>
void square_root() {
  clear_ccr(kSrC | kSrZ);
  auto x = L::first();
  begin_host_operation();
  auto r = settle(std::sqrt(x));
  int status = end_host_operation();
  L::put(r);
  raise_ccr(error_carry(status, x) | (x < 0 ? kSrC : 0) | (r == 0 ? kSrZ : 0));
}

// ---- conversions ----

template <class From, class To>
void widen() {
  To::put(static_cast<typename To::Value>(From::first()));
}

template <class From, class To>
void long_to_float() {
  To::put(static_cast<typename To::Value>(static_cast<int32_t>(From::first())));
}

// Truncation toward zero. A value outside the long range (or NaN) overflows the integer
// format: C, and the host's integer indefinite 0x80000000 (the cast itself would be
// undefined).
template <class From, class To>
void float_to_long() {
  clear_ccr(kSrC);
  auto x = From::first();
  double wide = x;
  bool in_range = wide > -2147483649.0 && wide < 2147483648.0;
  uint32_t r = in_range ? static_cast<uint32_t>(static_cast<int32_t>(x)) : 0x80000000u;
  To::put(r);
  raise_ccr((!in_range || subnormal(x)) ? kSrC : 0);
}

template <class From, class To>
void double_to_single() {
  clear_ccr(kSrC);
  double x = From::first();
  begin_host_operation();
  float r = settle(static_cast<float>(x));
  int status = end_host_operation();
  To::put(r);
  raise_ccr(error_carry(status, x));
}

// ---- integer calls: C cleared first ----

struct SignedProduct {
  static bool apply(uint32_t& a, uint32_t b) {
    int64_t p = int64_t{static_cast<int32_t>(a)} * static_cast<int32_t>(b);
    a = static_cast<uint32_t>(p);
    return p != static_cast<int32_t>(p);
  }
};
struct UnsignedProduct {
  static bool apply(uint32_t& a, uint32_t b) {
    uint64_t p = uint64_t{a} * b;
    a = static_cast<uint32_t>(p);
    return (p >> 32) != 0;
  }
};

// A zero divisor, and 0x80000000 / -1 whose quotient does not fit, leave the destination
// untouched: the host would fault on both.
bool signed_division_defined(uint32_t a, uint32_t b) { return b != 0 && !(a == 0x80000000u && b == 0xFFFFFFFFu); }

struct SignedQuotient {
  static bool defined(uint32_t a, uint32_t b) { return signed_division_defined(a, b); }
  static uint32_t apply(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(static_cast<int32_t>(a) / static_cast<int32_t>(b));
  }
};
struct SignedRemainder {
  static bool defined(uint32_t a, uint32_t b) { return signed_division_defined(a, b); }
  static uint32_t apply(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(static_cast<int32_t>(a) % static_cast<int32_t>(b));
  }
};
struct UnsignedQuotient {
  static bool defined(uint32_t, uint32_t b) { return b != 0; }
  static uint32_t apply(uint32_t a, uint32_t b) { return a / b; }
};
struct UnsignedRemainder {
  static bool defined(uint32_t, uint32_t b) { return b != 0; }
  static uint32_t apply(uint32_t a, uint32_t b) { return a % b; }
};

template <class L, class Op>
void integer_product() {
  clear_ccr(kSrC);
  uint32_t a = L::first();
  bool overflow = Op::apply(a, L::second());
  L::put(a);
  raise_ccr(overflow ? kSrC : 0);
}

template <class L, class Op>
void integer_division() {
  clear_ccr(kSrC);
  uint32_t a = L::first();
  uint32_t b = L::second();
  if (!Op::defined(a, b)) {
    raise_ccr(kSrC);
    return;
  }
  L::put(Op::apply(a, b));
}

// 0x08: the whole unsigned product, D0 high and D1 low.
void wide_product() {
  clear_ccr(kSrC);
  uint64_t p = uint64_t{reg(0)} * reg(1);
  reg(0) = static_cast<uint32_t>(p >> 32);
  reg(1) = static_cast<uint32_t>(p);
}

// 0x09: unsigned quotient in D0 and remainder in D1.
void quotient_and_remainder() {
  clear_ccr(kSrC);
  uint32_t a = reg(0);
  uint32_t b = reg(1);
  if (b == 0) {
    raise_ccr(kSrC);
    return;
  }
  reg(0) = a / b;
  reg(1) = a % b;
}

// ---- the table, indexed by the low byte of the opcode; empty entries go to the driver ----

constexpr std::array<FeRoutine, 256> make_fe_table() {
  std::array<FeRoutine, 256> t{};
  t[0x00] = integer_product<RegLong, SignedProduct>;
  t[0x01] = integer_division<RegLong, SignedQuotient>;
  t[0x02] = integer_division<RegLong, SignedRemainder>;
  t[0x03] = integer_product<RegLong, UnsignedProduct>;
  t[0x06] = integer_division<RegLong, UnsignedRemainder>;
  t[0x08] = wide_product;
  t[0x09] = quotient_and_remainder;

  t[0x1A] = long_to_float<RegLong, RegDouble>;
  t[0x1B] = float_to_long<RegDouble, RegLong>;
  t[0x1C] = long_to_float<RegLong, RegSingle>;
  t[0x1D] = float_to_long<RegSingle, RegLong>;
  t[0x1E] = widen<RegSingle, RegDouble>;
  t[0x1F] = double_to_single<RegDouble, RegSingle>;

  // Double precision, and the same operation in single precision 0x30 higher.
  t[0x28] = test<RegDouble>;
  t[0x58] = test<RegSingle>;
  t[0x29] = compare<RegDouble>;
  t[0x59] = compare<RegSingle>;
  t[0x2A] = unary<RegDouble, Negate>;
  t[0x5A] = unary<RegSingle, Negate>;
  t[0x2B] = binary_arithmetic<RegDouble, Add>;
  t[0x5B] = binary_arithmetic<RegSingle, Add>;
  t[0x2C] = binary_arithmetic<RegDouble, Subtract>;
  t[0x5C] = binary_arithmetic<RegSingle, Subtract>;
  t[0x2D] = binary_arithmetic<RegDouble, Multiply>;
  t[0x5D] = binary_arithmetic<RegSingle, Multiply>;
  t[0x2E] = binary_division<RegDouble, Divide>;
  t[0x5E] = binary_division<RegSingle, Divide>;
  t[0x2F] = binary_division<RegDouble, Remainder>;
  t[0x5F] = binary_division<RegSingle, Remainder>;
  t[0x30] = unary<RegDouble, Absolute>;
  t[0x60] = unary<RegSingle, Absolute>;
  t[0x31] = unary<RegDouble, Ceiling>;
  t[0x61] = unary<RegSingle, Ceiling>;
  t[0x35] = unary<RegDouble, Sign>;
  t[0x65] = unary<RegSingle, Sign>;
  t[0x36] = unary<RegDouble, Sine>;
  t[0x66] = unary<RegSingle, Sine>;
  t[0x37] = unary<RegDouble, Cosine>;
  t[0x67] = unary<RegSingle, Cosine>;
  t[0x38] = unary_checked<RegDouble, Tangent>;
  t[0x68] = unary_checked<RegSingle, Tangent>;
  t[0x39] = unary<RegDouble, ArcTangent>;
  t[0x69] = unary<RegSingle, ArcTangent>;
  t[0x3A] = logarithm<RegDouble>;
  t[0x6A] = logarithm<RegSingle>;
  t[0x3B] = unary_checked<RegDouble, Exponential>;
  t[0x6B] = unary_checked<RegSingle, Exponential>;
  t[0x3C] = square_root<RegDouble>;
  t[0x6C] = square_root<RegSingle>;
  t[0x3F] = binary_arithmetic<RegDouble, Power>;
  t[0x6F] = binary_arithmetic<RegSingle, Power>;
  t[0x4B] = unary<RegDouble, PlusOne>;
  t[0x7B] = unary<RegSingle, PlusOne>;
  t[0x4C] = unary<RegDouble, MinusOne>;
  t[0x7C] = unary<RegSingle, MinusOne>;
  t[0x4D] = unary_checked<RegDouble, Half>;
  t[0x7D] = unary_checked<RegSingle, Half>;

  // Operands on the stack at A7; the result overwrites the first.
  t[0xE0] = integer_product<StackLong, SignedProduct>;
  t[0xE1] = integer_division<StackLong, SignedQuotient>;
  t[0xE2] = integer_division<StackLong, SignedRemainder>;
  t[0xE3] = integer_product<StackLong, UnsignedProduct>;
  t[0xE4] = integer_division<StackLong, UnsignedQuotient>;
  t[0xE5] = integer_division<StackLong, UnsignedRemainder>;
  t[0xE6] = long_to_float<StackLong, StackDouble>;
  t[0xE7] = float_to_long<StackDouble, StackLong>;
  t[0xE8] = long_to_float<StackLong, StackSingle>;
  t[0xE9] = float_to_long<StackSingle, StackLong>;
  t[0xEA] = widen<StackSingle, StackDouble>;
  t[0xEB] = double_to_single<StackDouble, StackSingle>;
  t[0xEC] = compare<StackDouble>;
  t[0xED] = binary_arithmetic<StackDouble, Add>;
  t[0xEE] = binary_arithmetic<StackDouble, Subtract>;
  t[0xEF] = binary_arithmetic<StackDouble, Multiply>;
  t[0xF0] = binary_division<StackDouble, Divide>;
  t[0xF1] = binary_division<StackDouble, Remainder>;
  t[0xF2] = compare<StackSingle>;
  t[0xF3] = binary_arithmetic<StackSingle, Add>;
  t[0xF4] = binary_arithmetic<StackSingle, Subtract>;
  t[0xF5] = binary_arithmetic<StackSingle, Multiply>;
  t[0xF6] = binary_division<StackSingle, Divide>;
  t[0xF7] = binary_division<StackSingle, Remainder>;
  t[0xF8] = test<StackDouble>;
  t[0xF9] = test<StackSingle>;
  t[0xFA] = unary<StackDouble, PlusOne>;
  t[0xFB] = unary<StackSingle, PlusOne>;
  t[0xFC] = unary<StackDouble, MinusOne>;
  t[0xFD] = unary<StackSingle, MinusOne>;
  return t;
}

constexpr std::array<FeRoutine, 256> kFeTable = make_fe_table();

// ---- records ----

// Record of a call the host can serve: aux = function number. With the setting off the
// emulated driver gets the line-F exception as usual. While the routine runs pc is back
// at the opcode, so a faulting stack operand stacks the address of the call.
uint32_t op_fe_call(const OpRecord& op) {
  if (!machine.options.fpu) return illegal_instruction();
  CpuState& c = machine.cpu;
  c.pc -= 2;
  kFeTable[op.aux]();
  ea::trace_register<4>(c.regs[0]);
  c.pc += 2;
  return op.cost;
}

// Calls the host does not serve, and the DOS calls: line F at the opcode, as any
// unassigned line-F opcode.
uint32_t op_fe_unserved(const OpRecord&) { return illegal_instruction(); }
uint32_t op_dos_call(const OpRecord& op) {
  if (DosObserver seen = dos_observer()) seen(op.aux);
  return illegal_instruction();
}

}  // namespace

void build_line_f() {
  for (uint32_t n = 0; n < 256; ++n) {
    if (kFeTable[n] == nullptr) {
      new_ind(0xFE00 | n, handler<&op_fe_unserved>());
      continue;
    }
    OpRecord& r = new_ind(0xFE00 | n, handler<&op_fe_call>(), kServedCost);
    r.aux = static_cast<uint8_t>(n);
  }
  for (uint32_t op = 0xFF00; op <= 0xFFFF; ++op) new_ind(op, handler<&op_dos_call>()).aux = static_cast<uint8_t>(op);
}

}  // namespace koru
