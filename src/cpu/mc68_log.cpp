// Logic and decimal instructions: AND, OR, EOR, NOT, ANDI, ORI, EORI (also to CCR and
// SR), ABCD, SBCD and NBCD.

#include <array>
#include <type_traits>

#include "cpu/handler_table.h"
#include "cpu/m6a_acc.h"
#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"
#include "cpu/mc68_next.h"

namespace koru {
namespace {

struct OrOp {
  static uint32_t apply(uint32_t a, uint32_t b) { return a | b; }
};
struct AndOp {
  static uint32_t apply(uint32_t a, uint32_t b) { return a & b; }
};
struct EorOp {
  static uint32_t apply(uint32_t a, uint32_t b) { return a ^ b; }
};

CpuState& cpu() { return machine.cpu; }

// The size bits of a long operand (00 byte, 01 word).
constexpr uint32_t kLong = 2;

// ---- AND, OR <ea>,Dn ----
// Record: ea_reg source register, reg Dn, cost.

template <typename Op, int S, int M>
uint32_t op_logic_to_dn(const OpRecord& op) {
  uint32_t s = ea::read<M, S>(op.ea_reg);
  uint32_t r = Op::apply(cpu().regs[op.reg], s) & Size<S>::mask;
  ea::write_dn<S>(op.reg, r);
  set_logic_flags<S>(r);
  return op.cost;
}

// ---- AND, OR, EOR Dn,<ea> and ANDI, ORI, EORI #imm,<ea> ----
// Record: ea_reg destination register, reg Dn (register forms), cost.

template <typename Op, int S, int M>
inline void combine_into(uint32_t reg, uint32_t s) {
  ea::modify<M, S>(reg, [s](uint32_t d) {
    uint32_t r = Op::apply(d, s) & Size<S>::mask;
    set_logic_flags<S>(r);
    return r;
  });
}

template <typename Op, int S, int M>
uint32_t op_logic_to_ea(const OpRecord& op) {
  combine_into<Op, S, M>(op.ea_reg, cpu().regs[op.reg]);
  return op.cost;
}

// The immediate comes first in the stream, before the destination's extension words.
template <typename Op, int S, int M>
uint32_t op_logic_immediate(const OpRecord& op) {
  combine_into<Op, S, M>(op.ea_reg, ea::fetch_immediate<S>());
  return op.cost;
}

// ---- NOT ----
// Record: ea_reg operand register, cost.

template <int S, int M>
uint32_t op_not(const OpRecord& op) {
  ea::modify<M, S>(op.ea_reg, [](uint32_t d) {
    uint32_t r = ~d & Size<S>::mask;
    set_logic_flags<S>(r);
    return r;
  });
  return op.cost;
}

// ---- ANDI, ORI, EORI to CCR and to SR ----
// Record: cost only; the immediate word follows the opcode.

template <typename Op>
uint32_t op_logic_ccr(const OpRecord& op) {
  uint32_t imm = ea::fetch_word();
  // The MC68000's CCR has only X N Z V C: bits 5-7 stay 0 whatever the immediate holds.
  store_xnzvc(Op::apply(ccr_with_x(), imm) & kCcrImplemented);
  return op.cost;
}

template <typename Op>
uint32_t op_logic_sr(const OpRecord& op) {
  CpuState& c = cpu();
  // Privileged: the violation is taken before the immediate is read, so the stacked PC
  // is the opcode's address.
  if (!(c.sys & kSrS)) return privilege_violation();
  uint32_t imm = ea::fetch_word();
  set_sr(Op::apply(c.sr(), imm));
  return op.cost;
}

// ---- decimal arithmetic ----
// One packed-BCD byte: the binary result corrected by 6 in the digit that carried or
// borrowed. N and V, which the manual leaves undefined, come out of the correction as on
// the MC68000: N is bit 7 of the result, V tells that the correction flipped bit 7 (to 1
// after an addition, to 0 after a subtraction).

struct Decimal {
  uint32_t value;  // the result byte
  uint32_t flags;  // its X N V C
};

// dst + src + x. The low digit is corrected when it is above 9 or carried; the byte when
// the uncorrected sum is above 0x99, which is also the decimal carry.
Decimal bcd_add(uint32_t dst, uint32_t src, uint32_t x) {
  uint32_t sum = dst + src + x;
  bool half = (dst & 0xF) + (src & 0xF) + x > 0xF;
  uint32_t r = sum;
  if ((sum & 0xF) > 9 || half) r += 6;
  bool carry = sum > 0x99;
  if (carry) r += 0x60;
  uint32_t flags = (r & 0x80) ? kSrN : 0;
  if (~sum & r & 0x80) flags |= kSrV;
  if (carry) flags |= kSrX | kSrC;
  return {r & 0xFF, flags};
}

// dst - src - x. The low digit is corrected only when it borrowed, the high one only when
// the byte borrowed; the decimal borrow is the sign of the corrected difference, so that
// the low correction alone can borrow too (0x10 - 0x0F - 1 gives 0xFA with C set).
Decimal bcd_sub(uint32_t dst, uint32_t src, uint32_t x) {
  int32_t diff = static_cast<int32_t>(dst) - static_cast<int32_t>(src) - static_cast<int32_t>(x);
  bool half = (dst & 0xF) < (src & 0xF) + x;
  int32_t r = diff;
  if (half) r -= 6;
  if (diff < 0) r -= 0x60;
  uint32_t flags = (r & 0x80) ? kSrN : 0;
  if (diff & ~r & 0x80) flags |= kSrV;
  if (r < 0) flags |= kSrX | kSrC;
  return {static_cast<uint32_t>(r) & 0xFF, flags};
}

// Z is only ever cleared (a zero result leaves it as it was), so that a chain of decimal
// operations over a multi-byte number tests the whole number.
inline void set_decimal_flags(Decimal d) {
  uint32_t kept_z = d.value != 0 ? 0 : cpu().ccr & kSrZ;
  store_xnzvc(kept_z | d.flags);
}

struct AbcdOp {
  static Decimal apply(uint32_t dst, uint32_t src) { return bcd_add(dst, src, x_bit()); }
};
struct SbcdOp {
  static Decimal apply(uint32_t dst, uint32_t src) { return bcd_sub(dst, src, x_bit()); }
};

// ---- ABCD, SBCD ----
// Record: reg destination register (Dx or Ax), ea_reg source register (Dy or Ay), cost.

template <typename Op, int M>
uint32_t op_decimal(const OpRecord& op) {
  uint32_t s = ea::read<M, 1>(op.ea_reg);
  ea::modify<M, 1>(op.reg, [s](uint32_t d) {
    Decimal r = Op::apply(d, s);
    set_decimal_flags(r);
    return r.value;
  });
  return op.cost;
}

// ---- NBCD ----
// Record: ea_reg operand register, cost.

template <int M>
uint32_t op_nbcd(const OpRecord& op) {
  ea::modify<M, 1>(op.ea_reg, [](uint32_t d) {
    Decimal r = bcd_sub(0, d, x_bit());
    set_decimal_flags(r);
    return r.value;
  });
  return op.cost;
}

// ---- builders ----

// One table per size, indexed by the size bits (00 byte, 01 word, 10 long).
template <typename Pick>
constexpr auto by_size(Pick pick) {
  return std::array{pick(std::integral_constant<int, 1>{}), pick(std::integral_constant<int, 2>{}),
                    pick(std::integral_constant<int, 4>{})};
}

// The cycle costs of the logic family, by form (see FormCost): the chip's and the flat
// tables of earlier versions.
struct LogicCosts {
  FormCost immediate;      // ORI, ANDI
  FormCost eor_immediate;  // EORI
  FormCost to_dn;          // OR, AND <ea>,Dn
  FormCost to_ea;          // OR, AND Dn,<ea>
  FormCost eor;            // EOR Dn,<ea>
  FormCost not_;           // NOT
  FormCost nbcd;           // NBCD (byte)
  FormCost decimal;        // ABCD, SBCD Dy,Dx / -(Ay),-(Ax)
  uint8_t status_form;     // ORI, ANDI, EORI to CCR and SR
};
// clang-format off
constexpr LogicCosts kChipCosts = {
  .immediate     = {{ 8,  8, 16}, {12, 12, 20}, kSizedEa},
  .eor_immediate = {{ 8,  8, 16}, {12, 12, 20}, kSizedEa},
  .to_dn         = {{ 4,  4,  8}, { 4,  4,  6}, kSizedEa, {0, 0, 2}},
  .to_ea         = {{ 0,  0,  0}, { 8,  8, 12}, kSizedEa},
  .eor           = {{ 4,  4,  8}, { 8,  8, 12}, kSizedEa},
  .not_          = {{ 4,  4,  6}, { 8,  8, 12}, kSizedEa},
  .nbcd          = {{ 6,  6,  6}, { 8,  8,  8}, kSizedEa},
  .decimal       = {{ 6,  6,  6}, {18, 18, 18}},
  .status_form   = 20,
};
constexpr LogicCosts kFlatCosts = {
  .immediate     = {{ 8,  8, 16}, {16, 16, 16}},
  .eor_immediate = {{ 8,  8, 16}, {12, 12, 12}},
  .to_dn         = {{ 4,  4,  6}, { 4,  4,  4}},
  .to_ea         = {{ 0,  0,  0}, { 8,  8,  8}},
  .eor           = {{ 8,  8, 12}, { 8,  8, 16}, kWordEa},
  .not_          = {{ 4,  4,  6}, { 8,  8,  8}},
  .nbcd          = {{ 6,  6,  6}, { 8,  8,  8}, kWordEa},
  .decimal       = {{ 6,  6,  6}, {18, 18, 18}},
  .status_form   = 20,
};
// clang-format on
const LogicCosts& costs() { return timed(kChipCosts, kFlatCosts); }

// The handlers of one form by size over the modes of Class: pick(size, mode) names the
// handler, and each has the cost of its mode and size in form F as a constant (all of
// them return the record's cost).
template <uint16_t Class, FormCost LogicCosts::*F, typename Pick>
std::array<ModeTable, 3> sized_tables(Pick) {
  return by_size([](auto s) {
    using S = decltype(s);
    return by_valid_mode_timed<Class, kChipCosts, kFlatCosts>(
        [](auto m) { return Pick{}(S{}, m); }, [](const auto& c, auto m) { return cost_of(c.*F, S::value, m()); });
  });
}
template <typename Op, FormCost LogicCosts::*F>
std::array<ModeTable, 3> to_dn_tables() {
  return sized_tables<kClassData, F>([](auto s, auto m) { return &op_logic_to_dn<Op, s(), m()>; });
}
template <typename Op, FormCost LogicCosts::*F>
std::array<ModeTable, 3> to_ea_tables() {
  return sized_tables<kClassDataAlterable, F>([](auto s, auto m) { return &op_logic_to_ea<Op, s(), m()>; });
}
template <typename Op, FormCost LogicCosts::*F>
std::array<ModeTable, 3> immediate_tables() {
  return sized_tables<kClassDataAlterable, F>([](auto s, auto m) { return &op_logic_immediate<Op, s(), m()>; });
}
std::array<ModeTable, 3> not_tables() {
  return sized_tables<kClassDataAlterable, &LogicCosts::not_>([](auto s, auto m) { return &op_not<s(), m()>; });
}

// The size in bytes of size field `ss` (0 byte, 1 word, 2 long).
constexpr int size_of(uint32_t ss) { return 1 << ss; }

// ORI, ANDI, EORI: 0000 0000/0010/1010 ss MMMrrr; the #imm field selects the CCR (.B)
// and SR (.W) forms.
template <typename Op>
void build_immediate(uint32_t base, bool eor) {
  const FormCost& cost = eor ? costs().eor_immediate : costs().immediate;
  const auto tables =
      eor ? immediate_tables<Op, &LogicCosts::eor_immediate>() : immediate_tables<Op, &LogicCosts::immediate>();
  for (uint32_t ss = 0; ss < 3; ++ss) {
    register_modes(base | ss << 6, tables[ss], [&](int mode) { return cost_of(cost, size_of(ss), mode); });
  }
  new_ind(base | 0x003C, handler<&op_logic_ccr<Op>>(), costs().status_form);
  new_ind(base | 0x007C, handler<&op_logic_sr<Op>>(), costs().status_form);
}

// OR (line 1000) and AND (line 1100): RRR0 ss <ea>,Dn and RRR1 ss Dn,<ea>. Size 11 is
// multiply or divide; Dn,<ea> with mode 000 or 001 is the decimal instruction or EXG.
template <typename Op, typename DecimalOp>
void build_line(uint32_t line) {
  const auto to_dn = to_dn_tables<Op, &LogicCosts::to_dn>();
  const auto to_ea = to_ea_tables<Op, &LogicCosts::to_ea>();
  for (uint32_t r = 0; r < 8; ++r) {
    for (uint32_t ss = 0; ss < 3; ++ss) {
      uint32_t base = line | r << 9 | ss << 6;
      auto reg = static_cast<uint8_t>(r);
      register_modes(
          base, to_dn[ss], [ss](int mode) { return cost_of(costs().to_dn, size_of(ss), mode); }, reg);
      register_modes(
          base | 0x0100, restrict_to(kClassMemAlterable, to_ea[ss]),
          [ss](int mode) { return cost_of(costs().to_ea, size_of(ss), mode); }, reg);
    }
  }
  // ABCD, SBCD: RRR1 0000 mrrr, Dy,Dx (m = 0) or -(Ay),-(Ax) (m = 1).
  for (uint32_t x = 0; x < 8; ++x) {
    for (uint32_t y = 0; y < 8; ++y) {
      uint32_t op = line | x << 9 | 0x100 | y;
      OpRecord& rr = new_ind(op, handler<&op_decimal<DecimalOp, kEaDn>>(), cost_of(costs().decimal, 1, kEaDn));
      rr.reg = static_cast<uint8_t>(x);
      rr.ea_reg = static_cast<uint8_t>(y);
      OpRecord& mm =
          new_ind(op | 0x8, handler<&op_decimal<DecimalOp, kEaPreDec>>(), cost_of(costs().decimal, 1, kEaPreDec));
      mm.reg = static_cast<uint8_t>(8 + x);
      mm.ea_reg = static_cast<uint8_t>(8 + y);
    }
  }
}

// EOR Dn,<ea>: 1011 RRR1 ss MMMrrr (mode 001 is CMPM, RRR0 is CMP).
void build_eor() {
  const auto tables = to_ea_tables<EorOp, &LogicCosts::eor>();
  for (uint32_t r = 0; r < 8; ++r) {
    for (uint32_t ss = 0; ss < 3; ++ss) {
      register_modes(
          0xB100 | r << 9 | ss << 6, tables[ss], [ss](int mode) { return cost_of(costs().eor, size_of(ss), mode); },
          static_cast<uint8_t>(r));
    }
  }
}

// NOT: 0100 0110 ss MMMrrr (size 11 is MOVE to SR).
void build_not() {
  const auto tables = not_tables();
  for (uint32_t ss = 0; ss < 3; ++ss) {
    register_modes(0x4600 | ss << 6, tables[ss], [ss](int mode) { return cost_of(costs().not_, size_of(ss), mode); });
  }
}

// NBCD: 0100 1000 00 MMMrrr.
void build_nbcd() {
  static constexpr auto kNbcd = by_valid_mode<kClassDataAlterable>([](auto m) { return &op_nbcd<m()>; });
  register_modes(0x4800, kNbcd, [](int mode) { return cost_of(costs().nbcd, 1, mode); });
}

}  // namespace

void build_logic() {
  build_immediate<OrOp>(0x0000, false);
  build_immediate<AndOp>(0x0200, false);
  build_immediate<EorOp>(0x0A00, true);
  build_line<OrOp, SbcdOp>(0x8000);
  build_line<AndOp, AbcdOp>(0xC000);
  build_eor();
  build_not();
  build_nbcd();
}

}  // namespace koru
