// MULU, MULS, DIVU, DIVS: a word source against a data register. The products and
// quotients are formed in 64-bit host arithmetic, so no operands (0x80000000 / -1 among
// them) can trap on the host.

#include <array>
#include <bit>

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

// The chip's time of DIVU and DIVS, before the EA time: the divider's loop spends one
// step per quotient bit, longer where the partial remainder did not carry (unsigned) or
// by the quotient's bits and the operands' signs (signed); an overflow found at once
// ends early.
uint32_t divu_cycles(uint32_t dividend, uint32_t divisor) {
  if ((dividend >> 16) >= divisor) return 10;
  uint32_t steps = 38;
  uint32_t high = divisor << 16;
  for (int i = 0; i < 15; ++i) {
    bool carry = dividend & 0x80000000;
    dividend <<= 1;
    if (carry) {
      dividend -= high;
    } else {
      steps += 2;
      if (dividend >= high) {
        dividend -= high;
        --steps;
      }
    }
  }
  return steps * 2;
}

uint32_t divs_cycles(uint32_t dividend, uint32_t divisor) {
  int32_t n = static_cast<int32_t>(dividend);
  int32_t d = Size<2>::sign(divisor);
  uint32_t steps = n < 0 ? 7 : 6;
  uint32_t abs_n = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  uint32_t abs_d = d < 0 ? static_cast<uint32_t>(-d) : static_cast<uint32_t>(d);
  if ((abs_n >> 16) >= abs_d) return (steps + 2) * 2;
  uint32_t quotient = abs_n / abs_d;
  steps += 55;
  if (d >= 0) steps += n >= 0 ? -1u : 1u;
  for (int i = 0; i < 15; ++i) {
    if (!(quotient & 0x8000)) ++steps;
    quotient <<= 1;
  }
  return steps * 2;
}

// Record: ea_reg the source register, reg Dn, cost (the flat cost, or the chip's before
// the operands' share), aux the operands' share on the chip: for MULU and MULS the cost of
// each set bit of the source (MULU) or of each change between adjacent bits of the source
// with a 0 below it (MULS), for DIVU and DIVS 1 when the divider's time is added;
// data what a divide by zero adds to the exception (its EA time and more on the chip).
template <int Op, int M>
uint32_t op_muldiv(const OpRecord& op) {
  uint32_t source = ea::read<M, 2>(op.ea_reg);
  uint32_t& dn = machine.cpu.regs[op.reg];
  uint32_t cost = op.cost;
  if constexpr (Op == kMulu) {
    cost += op.aux * static_cast<uint32_t>(std::popcount(source));
    multiply<false>(dn, source);
  } else if constexpr (Op == kMuls) {
    cost += op.aux * static_cast<uint32_t>(std::popcount((source ^ (source << 1)) & 0xFFFF));
    multiply<true>(dn, source);
  } else {
    // The stacked PC is the address after the instruction; the 68000 clears C.
    if (source == 0) {
      set_ccr_bits(kSrC, 0);
      return enter_exception(kVectorZeroDivide) + static_cast<uint32_t>(op.data);
    }
    if (op.aux) cost += Op == kDivu ? divu_cycles(dn, source) : divs_cycles(dn, source);
    divide<Op == kDivs>(dn, source);
  }
  ea::trace_register<4>(dn);
  return cost;
}

template <int Op>
constexpr ModeTable muldiv_handlers() {
  return by_valid_mode<kClassData>([](auto m) { return &op_muldiv<Op, m()>; });
}

// The cycle costs of the family, [unsigned, signed]: the chip's base (the operands add
// their share, see op_muldiv) and the flat costs of earlier versions, which do not vary.
struct MulDivCosts {
  uint8_t multiply[2];  // MULU, MULS, before the EA time
  uint8_t divide[2];    // DIVU, DIVS, before the EA time and the divider's time
  uint8_t per_bit;      // MUL's share per counted bit
  bool divider_time;    // DIV adds the divider's time
  bool plus_ea;
  uint8_t zero_divide;  // a divide by zero, beside the exception and the EA time
};
constexpr MulDivCosts kChipCosts = {{38, 38}, {0, 0}, 2, true, true, 4};
constexpr MulDivCosts kFlatCosts = {{70, 70}, {140, 158}, 0, false, false, 0};
const MulDivCosts& costs() { return timed(kChipCosts, kFlatCosts); }

// 1100 RRR s11 MMMrrr (MULU, MULS) and 1000 RRR s11 MMMrrr (DIVU, DIVS); s selects the
// signed form.
void register_muldiv(uint32_t line, const ModeTable (&handlers)[2], bool divide) {
  for (uint32_t dn = 0; dn < 8; ++dn) {
    for (uint32_t sign = 0; sign < 2; ++sign) {
      register_modes(
          line | dn << 9 | sign << 8 | 0xC0, handlers[sign],
          [divide, sign](int mode) {
            const MulDivCosts& c = costs();
            return (divide ? c.divide[sign] : c.multiply[sign]) + (c.plus_ea ? ea_time(2, mode) : 0);
          },
          static_cast<uint8_t>(dn),
          [divide](OpRecord& r, int mode) {
            const MulDivCosts& c = costs();
            r.aux = divide ? c.divider_time : c.per_bit;
            r.data = divide && c.zero_divide ? c.zero_divide + ea_time(2, mode) : 0;
          });
    }
  }
}

}  // namespace

void build_multiply() {
  static constexpr ModeTable kMultiply[2] = {muldiv_handlers<kMulu>(), muldiv_handlers<kMuls>()};
  static constexpr ModeTable kDivide[2] = {muldiv_handlers<kDivu>(), muldiv_handlers<kDivs>()};
  register_muldiv(0xC000, kMultiply, false);
  register_muldiv(0x8000, kDivide, true);
}

}  // namespace koru
