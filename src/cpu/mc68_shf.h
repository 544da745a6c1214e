#pragma once
// The shift and rotate line (opcodes 1110): every instruction of it has the same three
// forms, so the handlers and the builder are shared, and each instruction supplies only
// its arithmetic as an operation type:
//
//   struct Op {
//     static constexpr bool kZeroCountKeeps;  // a register count of 0 keeps X and clears C
//     template <int S> static Shifted apply(uint32_t v, uint32_t count, uint32_t x);
//   };
//
// apply() gets the operand (zero-extended from size S), a count of 1-63 (0 too when
// kZeroCountKeeps is false) and X as 0 or 1, and returns the result and the whole new CCR
// as a flag pair (see store_flag_pair).

#include <array>
#include <cstdint>

#include "cpu/handler_table.h"
#include "cpu/m6a_acc.h"
#include "cpu/mc68_ini.h"
#include "cpu/mc68_next.h"

namespace koru::shift_line {

struct Shifted {
  uint32_t value;
  uint32_t flags;  // X N Z V C as a flag pair
};

// Register count 0 for the shifts and ROL/ROR: the operand is only tested.
template <int S>
inline Shifted unshifted(uint32_t v) {
  return {v, static_cast<uint32_t>(machine.cpu.x) << 8 | host_nz<S>(v)};
}

template <int S>
inline void write_shifted(uint32_t reg, Shifted r) {
  ea::write_dn<S>(reg, r.value);
  store_flag_pair(r.flags);
}

// #n,Dy. Record: ea_reg Dy, data the count (1-8), cost (it grows with the count).
template <typename Op, int S>
uint32_t op_shift_immediate(const OpRecord& op) {
  uint32_t v = machine.cpu.regs[op.ea_reg] & Size<S>::mask;
  write_shifted<S>(op.ea_reg, Op::template apply<S>(v, static_cast<uint32_t>(op.data), x_bit()));
  return op.cost;
}

// Dx,Dy: the count is Dx modulo 64. Record: ea_reg Dy, reg Dx, cost (before the count),
// aux the cost of each bit of the count.
template <typename Op, int S>
uint32_t op_shift_register(const OpRecord& op) {
  uint32_t count = machine.cpu.regs[op.reg] & 63;
  uint32_t v = machine.cpu.regs[op.ea_reg] & Size<S>::mask;
  write_shifted<S>(op.ea_reg,
                   Op::kZeroCountKeeps && count == 0 ? unshifted<S>(v) : Op::template apply<S>(v, count, x_bit()));
  return op.cost + op.aux * count;
}

// <ea>: one word, by one bit. Record: ea_reg the EA register, cost.
template <typename Op, int M>
uint32_t op_shift_memory(const OpRecord& op) {
  uint32_t flags = 0;
  ea::modify<M, 2>(op.ea_reg, [&flags](uint32_t v) {
    Shifted r = Op::template apply<2>(v, 1, x_bit());
    flags = r.flags;
    return r.value;
  });
  store_flag_pair(flags);
  return op.cost;
}

// Handlers of one direction: [size 0-2][0 immediate count, 1 register count].
using RegisterForms = std::array<std::array<OpHandler, 2>, 3>;

template <typename Op>
constexpr RegisterForms register_forms() {
  return {{{handler<&op_shift_immediate<Op, 1>>(), handler<&op_shift_register<Op, 1>>()},
           {handler<&op_shift_immediate<Op, 2>>(), handler<&op_shift_register<Op, 2>>()},
           {handler<&op_shift_immediate<Op, 4>>(), handler<&op_shift_register<Op, 4>>()}}};
}

template <typename Op>
constexpr ModeTable memory_forms() {
  return by_valid_mode<kClassMemAlterable>([](auto m) { return &op_shift_memory<Op, m()>; });
}

// The cycle costs of the family: a register form costs its base and 2 more per bit of an
// immediate count; with the count in a register, the chip spends the same per bit, the
// flat tables of earlier versions the base alone. A memory form shifts one word by one
// bit and costs its base and the EA time.
struct ShiftCosts {
  uint8_t register_base[3];  // byte, word, long
  uint8_t per_bit;
  uint8_t per_register_bit;
  uint8_t memory_base;
};
constexpr ShiftCosts kChipCosts = {{6, 6, 8}, 2, 2, 8};
constexpr ShiftCosts kFlatCosts = {{6, 6, 8}, 2, 0, 8};
inline const ShiftCosts& costs() { return timed(kChipCosts, kFlatCosts); }

// Registers the opcodes of one instruction pair, `type` being its two-bit code (AS 0,
// LS 1, ROX 2, RO 3): register forms 1110 ccc d ss i tt rrr, memory forms 1110 0tt d 11 MMMrrr.
template <typename Right, typename Left>
void build_pair(uint32_t type) {
  static constexpr RegisterForms kRegister[2] = {register_forms<Right>(), register_forms<Left>()};
  static constexpr ModeTable kMemory[2] = {memory_forms<Right>(), memory_forms<Left>()};
  for (uint32_t op = 0xE000; op < 0xF000; ++op) {
    uint32_t left = (op >> 8) & 1;
    uint32_t size = (op >> 6) & 3;
    if (size == 3) {
      // With bit 11 set these are no 68000 instructions.
      if ((op & 0x0800) || ((op >> 9) & 3) != type) continue;
      int mode = ea_index(op & 0x3F);
      if (!kMemory[left][mode]) continue;
      OpRecord& r = new_ind(op, kMemory[left][mode], static_cast<uint8_t>(costs().memory_base + ea_time(2, mode)));
      r.ea_reg = ea_register(op & 0x3F);
      continue;
    }
    if (((op >> 3) & 3) != type) continue;
    uint32_t by_register = (op >> 5) & 1;
    uint32_t field = (op >> 9) & 7;
    uint8_t base = costs().register_base[size];
    OpRecord& r = new_ind(op, kRegister[left][size][by_register], base);
    r.ea_reg = static_cast<uint8_t>(op & 7);
    if (by_register) {
      r.reg = static_cast<uint8_t>(field);
      r.aux = costs().per_register_bit;
    } else {
      uint32_t count = field == 0 ? 8 : field;  // an immediate count of 0 means 8
      r.data = static_cast<int32_t>(count);
      r.cost = static_cast<uint8_t>(base + costs().per_bit * count);
    }
  }
}

// Builds the flag pair of a shift or rotate from the result, the last bit out, X (0 or 1)
// and V.
template <int S>
inline uint32_t ccr_of(uint32_t result, uint32_t carry, uint32_t x, bool overflow) {
  return host_nz<S>(result) | (carry ? kSrC : 0) | x * kFlagPairX | (overflow ? kSrV : 0);
}

}  // namespace koru::shift_line
