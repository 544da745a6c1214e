// Single-bit instructions: BTST, BCHG, BCLR and BSET, with the bit number in a data
// register or in an immediate word. A data register target is a long (bit number modulo
// 32), a memory target a byte (bit number modulo 8).

#include <array>

#include "cpu/handler_table.h"
#include "cpu/m6a_acc.h"
#include "cpu/mc68_ini.h"
#include "cpu/mc68_next.h"

namespace koru {
namespace {

enum BitOp : int { kBtst = 0, kBchg = 1, kBclr = 2, kBset = 3 };  // bits 7-6 of the opcode

// The operand after the instruction: BTST leaves it as it was.
template <int Op>
constexpr uint32_t apply_bit(uint32_t v, uint32_t mask) {
  if constexpr (Op == kBchg) return v ^ mask;
  if constexpr (Op == kBclr) return v & ~mask;
  if constexpr (Op == kBset) return v | mask;
  return v;
}

// Z tells whether the bit was clear before the instruction; no other flag changes.
inline void test_bit(uint32_t v, uint32_t mask) { set_ccr_bits(kSrZ, (v & mask) ? 0 : kSrZ); }

// The modes a bit instruction takes: BTST reads any data operand, the others write it.
template <int Op>
constexpr uint16_t kBitClass = Op == kBtst ? kClassData : kClassDataAlterable;

// Record: ea_reg the target register, reg the bit-number register (register forms), cost,
// aux what a change of a data register's bits 0-15 costs less (the chip's cost is that of
// bits 16-31). The immediate bit number is the first extension word, read before the
// EA's own.
template <int Op, bool Imm, int M>
uint32_t op_bit(const OpRecord& op) {
  constexpr int S = M == kEaDn ? 4 : 1;
  uint32_t number = Imm ? ea::fetch_word() : machine.cpu.regs[op.reg];
  uint32_t mask = 1u << (number & (S * 8 - 1));
  if constexpr (Op == kBtst) {
    test_bit(ea::read<M, S>(op.ea_reg), mask);
  } else {
    ea::modify<M, S>(op.ea_reg, [mask](uint32_t v) {
      test_bit(v, mask);
      return apply_bit<Op>(v, mask);
    });
  }
  if constexpr (Op != kBtst && M == kEaDn) {
    return op.cost - ((number & 16) ? 0u : static_cast<uint32_t>(op.aux));
  }
  return op.cost;
}

template <int Op, bool Imm>
constexpr ModeTable bit_handlers() {
  return by_valid_mode<kBitClass<Op>>([](auto m) { return &op_bit<Op, Imm, m()>; });
}

template <bool Imm>
constexpr std::array<ModeTable, 4> bit_family() {
  return {bit_handlers<kBtst, Imm>(), bit_handlers<kBchg, Imm>(), bit_handlers<kBclr, Imm>(),
          bit_handlers<kBset, Imm>()};
}

// The cycle costs of the family by operation (BTST, BCHG, BCLR, BSET), with the bit number
// in a register and in an immediate word: a data register target (see FormCost), and a
// memory target's base, to which the EA time is added. On the chip a change of bits 0-15
// of a data register costs `low_bits` less, and BTST Dn,#imm 2 more than its EA time. The
// flat tables are the same but for these.
struct BitCosts {
  FormCost by_register[4];
  FormCost by_immediate[4];
  uint8_t low_bits;
};
// clang-format off
constexpr BitCosts kChipCosts = {
  .by_register  = {{{ 6,  6,  6}, { 4,  4,  4}, kWordEa, {2, 2, 2}},
                   {{ 8,  8,  8}, { 8,  8,  8}, kWordEa},
                   {{10, 10, 10}, { 8,  8,  8}, kWordEa},
                   {{ 8,  8,  8}, { 8,  8,  8}, kWordEa}},
  .by_immediate = {{{10, 10, 10}, { 8,  8,  8}, kWordEa},
                   {{12, 12, 12}, {12, 12, 12}, kWordEa},
                   {{14, 14, 14}, {12, 12, 12}, kWordEa},
                   {{12, 12, 12}, {12, 12, 12}, kWordEa}},
  .low_bits = 2,
};
constexpr BitCosts kFlatCosts = [] {
  BitCosts c = kChipCosts;
  c.by_register[0].imm[0] = c.by_register[0].imm[1] = c.by_register[0].imm[2] = 0;
  c.low_bits = 0;
  return c;
}();
// clang-format on
const BitCosts& costs() { return timed(kChipCosts, kFlatCosts); }

}  // namespace

void build_bit() {
  static constexpr auto kRegister = bit_family<false>();
  // BTST #n,#imm does not exist: the immediate form has only one immediate word.
  static constexpr auto kImmediate = [] {
    auto t = bit_family<true>();
    for (ModeTable& modes : t) modes[kEaImm] = nullptr;
    return t;
  }();
  for (uint32_t kind = 0; kind < 4; ++kind) {
    // 0000 RRR1 ttMMMrrr; mode 001 there is MOVEP.
    for (uint32_t dn = 0; dn < 8; ++dn) {
      register_modes(
          dn << 9 | 0x0100 | kind << 6, kRegister[kind],
          [kind](int mode) { return cost_of(costs().by_register[kind], 1, mode); }, static_cast<uint8_t>(dn),
          [](OpRecord& r, int) { r.aux = costs().low_bits; });
    }
    // 0000 1000 ttMMMrrr
    register_modes(
        0x0800 | kind << 6, kImmediate[kind], [kind](int mode) { return cost_of(costs().by_immediate[kind], 1, mode); },
        0, [](OpRecord& r, int) { r.aux = costs().low_bits; });
  }
}

}  // namespace koru
