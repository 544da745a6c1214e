// MULU, MULS, DIVU, DIVS: a word source against a data register. The products and
// quotients are formed in 64-bit host arithmetic, so no operands (0x80000000 / -1 among
// them) can trap on the host.

#include <array>

#include "cpu/handler_table.h"
#include "cpu/m6a_acc.h"
#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"
#include "cpu/mc68_next.h"

namespace koru {
namespace {

enum MulDivOp : int { kMulu = 0, kMuls = 1, kDivu = 2, kDivs = 3 };

// The 32-bit product of the two words replaces Dn; X is kept.
template <bool Signed>
inline void multiply(uint32_t& dn, uint32_t source) {
  uint32_t product = Signed ? static_cast<uint32_t>(Size<2>::sign(source) * Size<2>::sign(dn)) : source * (dn & 0xFFFF);
  dn = product;
  set_logic_flags<4>(product);
}

// The quotient goes to the low word of Dn and the remainder to the high word; a quotient
// that does not fit a word sets V and leaves Dn. The remainder has the dividend's sign
// (C++ division truncates toward zero like the 68000's).
template <bool Signed>
inline void divide(uint32_t& dn, uint32_t source) {
  int64_t dividend = Signed ? int64_t{static_cast<int32_t>(dn)} : int64_t{dn};
  int64_t divisor = Signed ? int64_t{Size<2>::sign(source)} : int64_t{source};
  int64_t quotient = dividend / divisor;
  bool fits = Signed ? quotient >= -32768 && quotient <= 32767 : quotient <= 0xFFFF;
  if (!fits) {
    store_nzvc(kSrV);
    return;
  }
  uint32_t remainder = static_cast<uint32_t>(dividend % divisor);
  dn = remainder << 16 | (static_cast<uint32_t>(quotient) & 0xFFFF);
  set_logic_flags<2>(static_cast<uint32_t>(quotient));
}

// Record: ea_reg the source register, reg Dn, cost.
template <int Op, int M>
uint32_t op_muldiv(const OpRecord& op) {
  uint32_t source = ea::read<M, 2>(op.ea_reg);
  uint32_t& dn = machine.cpu.regs[op.reg];
  if constexpr (Op == kMulu || Op == kMuls) {
    multiply<Op == kMuls>(dn, source);
  } else {
    // The stacked PC is the address after the instruction; the 68000 clears C.
    if (source == 0) {
      set_ccr_bits(kSrC, 0);
      return enter_exception(kVectorZeroDivide);
    }
    divide<Op == kDivs>(dn, source);
  }
  ea::trace_register<4>(dn);
  return op.cost;
}

template <int Op>
constexpr ModeTable muldiv_handlers() {
  return by_valid_mode<kClassData>([](auto m) { return &op_muldiv<Op, m()>; });
}

// 1100 RRR s11 MMMrrr (MULU, MULS) and 1000 RRR s11 MMMrrr (DIVU, DIVS); s selects the
// signed form.
void register_muldiv(uint32_t line, const ModeTable (&handlers)[2], const uint8_t (&cost)[2]) {
  for (uint32_t dn = 0; dn < 8; ++dn) {
    for (uint32_t sign = 0; sign < 2; ++sign) {
      register_modes(
          line | dn << 9 | sign << 8 | 0xC0, handlers[sign], [&cost, sign](int) { return cost[sign]; },
          static_cast<uint8_t>(dn));
    }
  }
}

}  // namespace

// The cycle costs of the family, [unsigned, signed]: flat, though the 68000's own times
// vary with the operands.
constexpr uint8_t kCostMultiply[2] = {70, 70};  // MULU, MULS
constexpr uint8_t kCostDivide[2] = {140, 158};  // DIVU, DIVS

void build_multiply() {
  static constexpr ModeTable kMultiply[2] = {muldiv_handlers<kMulu>(), muldiv_handlers<kMuls>()};
  static constexpr ModeTable kDivide[2] = {muldiv_handlers<kDivu>(), muldiv_handlers<kDivs>()};
  register_muldiv(0xC000, kMultiply, kCostMultiply);
  register_muldiv(0x8000, kDivide, kCostDivide);
}

}  // namespace koru
