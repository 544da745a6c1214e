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

// Record: ea_reg the target register, reg the bit-number register (register forms), cost.
// The immediate bit number is the first extension word, read before the EA's own.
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

// Costs by operation (BTST, BCHG, BCLR, BSET): data register target, and the base that
// the EA time is added to for a memory target.
constexpr uint8_t kCostRegDn[4] = {6, 8, 10, 8};
constexpr uint8_t kCostRegEa[4] = {4, 8, 8, 8};
constexpr uint8_t kCostImmDn[4] = {10, 12, 14, 12};
constexpr uint8_t kCostImmEa[4] = {8, 12, 12, 12};

template <bool Imm>
void register_bit(uint32_t opcode, const std::array<ModeTable, 4>& handlers) {
  uint32_t kind = (opcode >> 6) & 3;
  uint32_t field = opcode & 0x3F;
  int mode = ea_index(field);
  uint16_t valid = kind == kBtst ? kClassData : kClassDataAlterable;
  // BTST #n,#imm does not exist: the immediate form has only one immediate word.
  if (!ea_valid(valid, mode) || (Imm && mode == kEaImm)) return;
  const uint8_t* cost_dn = Imm ? kCostImmDn : kCostRegDn;
  const uint8_t* cost_ea = Imm ? kCostImmEa : kCostRegEa;
  uint8_t cost = mode == kEaDn ? cost_dn[kind] : static_cast<uint8_t>(cost_ea[kind] + ea_time(1, mode));
  OpRecord& r = new_ind(opcode, handlers[kind][mode], cost);
  r.ea_reg = ea_register(field);
  r.reg = static_cast<uint8_t>((opcode >> 9) & 7);
}

}  // namespace

void build_bit() {
  static constexpr auto kRegister = bit_family<false>();
  static constexpr auto kImmediate = bit_family<true>();
  // 0000 RRR1 ttMMMrrr; mode 001 there is MOVEP.
  for (uint32_t dn = 0; dn < 8; ++dn) {
    for (uint32_t low = 0; low < 0x100; ++low) register_bit<false>(dn << 9 | 0x0100 | low, kRegister);
  }
  // 0000 1000 ttMMMrrr
  for (uint32_t low = 0; low < 0x100; ++low) register_bit<true>(0x0800 | low, kImmediate);
}

}  // namespace koru
