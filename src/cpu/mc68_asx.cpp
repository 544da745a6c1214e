// Integer arithmetic: ADD, ADDA, ADDI, ADDQ, ADDX, SUB, SUBA, SUBI, SUBQ, SUBX, CMP,
// CMPA, CMPI, CMPM, NEG, NEGX, CLR, TST, TAS and CHK.

#include "cpu/handler_table.h"
#include "cpu/m6a_acc.h"
#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"
#include "cpu/mc68_next.h"

namespace koru {
namespace {

inline uint32_t& reg(uint32_t index) { return machine.cpu.regs[index]; }

inline uint32_t sign_extend_word(uint32_t v) { return static_cast<uint32_t>(static_cast<int16_t>(v)); }

// ---- results and flags ----

// d + s or d - s in the operand size, with X N Z V C set from it.
template <bool Sub, int S>
[[gnu::always_inline]] inline uint32_t arith(uint32_t d, uint32_t s) {
  return arith_with_flags<S, Sub>(d, s);
}

// d + s + X or d - s - X. Z is cleared by a non-zero result and otherwise kept, so that
// a chain of ADDX/SUBX/NEGX over a multi-precision number tests the whole number for zero.
template <bool Sub, int S>
inline uint32_t arith_extended(uint32_t d, uint32_t s) {
  uint32_t x = x_bit();
  uint32_t r = (Sub ? d - s - x : d + s + x) & Size<S>::mask;
  uint32_t f = Sub ? sub_flags<S>(d, s, r) : add_flags<S>(d, s, r);
  uint32_t kept_z = r == 0 ? machine.cpu.ccr & kSrZ : 0;
  store_xnzvc((f & ~kSrZ) | kept_z);
  return r;
}

// d - s for the flags only: N Z V C, X kept.
template <int S>
[[gnu::always_inline]] inline void compare(uint32_t d, uint32_t s) {
  compare_with_flags<S>(d, s);
}

// ---- ADD, SUB ----
// Record: ea_reg the EA register, reg the Dn (or An) of the other field, cost.

template <bool Sub, int S, int Src>
uint32_t op_to_dn(const OpRecord& op) {
  uint32_t s = ea::read<Src, S>(op.ea_reg);
  ea::write_dn<S>(op.reg, arith<Sub, S>(reg(op.reg), s));
  return op.cost;
}

template <bool Sub, int S, int Dst>
uint32_t op_to_ea(const OpRecord& op) {
  uint32_t s = reg(op.reg);
  ea::modify<Dst, S>(op.ea_reg, [s](uint32_t d) { return arith<Sub, S>(d, s); });
  return op.cost;
}

// ADDA, SUBA: the whole An, a word source sign-extended, no flags.
template <bool Sub, int S, int Src>
uint32_t op_address(const OpRecord& op) {
  uint32_t s = ea::read<Src, S>(op.ea_reg);
  if constexpr (S == 2) s = sign_extend_word(s);
  uint32_t& a = reg(op.reg);
  a = Sub ? a - s : a + s;
  return op.cost;
}

// ADDI, SUBI: the immediate comes before the destination's extension words.
template <bool Sub, int S, int Dst>
uint32_t op_immediate(const OpRecord& op) {
  uint32_t s = ea::fetch_immediate<S>();
  ea::modify<Dst, S>(op.ea_reg, [s](uint32_t d) { return arith<Sub, S>(d, s); });
  return op.cost;
}

// ADDQ, SUBQ. Record: data the quick value 1-8.
template <bool Sub, int S, int Dst>
uint32_t op_quick(const OpRecord& op) {
  uint32_t s = static_cast<uint32_t>(op.data);
  ea::modify<Dst, S>(op.ea_reg, [s](uint32_t d) { return arith<Sub, S>(d, s); });
  return op.cost;
}

// ADDQ, SUBQ to An: the whole register whatever the size, no flags.
template <bool Sub>
uint32_t op_quick_address(const OpRecord& op) {
  uint32_t& a = reg(op.ea_reg);
  a = Sub ? a - static_cast<uint32_t>(op.data) : a + static_cast<uint32_t>(op.data);
  return op.cost;
}

// ADDX, SUBX Dy,Dx. Record: ea_reg Dy, reg Dx.
template <bool Sub, int S>
uint32_t op_extended_register(const OpRecord& op) {
  ea::write_dn<S>(op.reg, arith_extended<Sub, S>(reg(op.reg), reg(op.ea_reg)));
  return op.cost;
}

struct MemoryOperand {
  uint32_t address;
  uint32_t value;
};

// A long -(An) operand of ADDX and SUBX is read low word first, at An - 2, and An only
// changes once both words were read: a misaligned An faults at An - 2 and stays as it was.
// A byte or word operand is an ordinary -(An) access.
template <int S>
inline MemoryOperand read_extended_operand(uint32_t index) {
  uint32_t& an = reg(index);
  MemoryOperand m;
  if constexpr (S == 4) {
    m.address = an - 4;
    uint32_t low = ea::bus_read<2>(m.address + 2);
    m.value = ea::bus_read<2>(m.address) << 16 | low;
    an = m.address;
  } else {
    m.address = an - ea::step<S>(index);
    an = m.address;
    m.value = ea::bus_read<S>(m.address);
  }
  ea::trace_memory<S>(m.address, m.value);
  return m;
}

// ADDX, SUBX -(Ay),-(Ax). Record: ea_reg Ay, reg Ax.
template <bool Sub, int S>
uint32_t op_extended_memory(const OpRecord& op) {
  MemoryOperand s = read_extended_operand<S>(op.ea_reg);
  MemoryOperand d = read_extended_operand<S>(op.reg);
  uint32_t r = arith_extended<Sub, S>(d.value, s.value);
  ea::trace_memory<S>(d.address, r);
  ea::bus_write<S>(d.address, r);
  return op.cost;
}

// ---- CMP, CMPA, CMPI, CMPM ----

template <int S, int Src>
uint32_t op_compare(const OpRecord& op) {
  uint32_t s = ea::read<Src, S>(op.ea_reg);
  compare<S>(reg(op.reg), s);
  return op.cost;
}

// CMPA: a word source is sign-extended and compared with the whole An.
template <int S, int Src>
uint32_t op_compare_address(const OpRecord& op) {
  uint32_t s = ea::read<Src, S>(op.ea_reg);
  if constexpr (S == 2) s = sign_extend_word(s);
  compare<4>(reg(op.reg), s);
  return op.cost;
}

template <int S, int Dst>
uint32_t op_compare_immediate(const OpRecord& op) {
  uint32_t s = ea::fetch_immediate<S>();
  compare<S>(ea::read<Dst, S>(op.ea_reg), s);
  return op.cost;
}

// CMPM's source register steps by one word before the first read of its operand (the
// rest of a long step follows the read); the destination register steps only once its
// read succeeded. A fault therefore leaves Ay advanced and Ax as it was.
template <int S>
inline uint32_t read_compare_source(uint32_t index) {
  if constexpr (S == 4) {
    uint32_t& ay = reg(index);
    uint32_t address = ay;
    ay = address + 2;
    uint32_t v = ea::bus_read<4>(address);
    ay = address + 4;
    ea::trace_memory<4>(address, v);
    return v;
  } else {
    return ea::read<kEaPostInc, S>(index);
  }
}

template <int S>
inline uint32_t read_compare_destination(uint32_t index) {
  uint32_t& ax = reg(index);
  uint32_t address = ax;
  uint32_t v = ea::bus_read<S>(address);
  ax = address + ea::step<S>(index);
  ea::trace_memory<S>(address, v);
  return v;
}

// CMPM (Ay)+,(Ax)+. Record: ea_reg Ay, reg Ax.
template <int S>
uint32_t op_compare_memory(const OpRecord& op) {
  uint32_t s = read_compare_source<S>(op.ea_reg);
  uint32_t d = read_compare_destination<S>(op.reg);
  compare<S>(d, s);
  return op.cost;
}

// ---- NEG, NEGX, CLR, TST, TAS ----
// Record: ea_reg the EA register, cost.

template <int S, int Dst>
uint32_t op_neg(const OpRecord& op) {
  ea::modify<Dst, S>(op.ea_reg, [](uint32_t d) { return arith<true, S>(0, d); });
  return op.cost;
}

template <int S, int Dst>
uint32_t op_negx(const OpRecord& op) {
  ea::modify<Dst, S>(op.ea_reg, [](uint32_t d) { return arith_extended<true, S>(0, d); });
  return op.cost;
}

// The 68000 reads a memory operand before clearing it: a misaligned one faults as a read,
// with the side effects of a read-modify-write.
template <int S, int Dst>
uint32_t op_clr(const OpRecord& op) {
  ea::modify<Dst, S>(op.ea_reg, [](uint32_t) { return 0u; });
  store_nzvc(kSrZ);
  return op.cost;
}

template <int S, int Dst>
uint32_t op_tst(const OpRecord& op) {
  set_logic_flags<S>(ea::read<Dst, S>(op.ea_reg));
  return op.cost;
}

template <int Dst>
uint32_t op_tas(const OpRecord& op) {
  ea::modify<Dst, 1>(op.ea_reg, [](uint32_t v) {
    set_logic_flags<1>(v);
    return v | 0x80;
  });
  return op.cost;
}

// ---- CHK ----
// Record: ea_reg the bound's EA register, reg Dn, cost.

template <int Src>
uint32_t op_chk(const OpRecord& op) {
  int32_t bound = Size<2>::sign(ea::read<Src, 2>(op.ea_reg));
  int32_t value = Size<2>::sign(reg(op.reg));
  if (value < 0) {
    set_ccr_bits(kSrN, kSrN);
    take_exception(kVectorChk);
  }
  set_ccr_bits(kSrN, 0);
  if (value > bound) take_exception(kVectorChk);
  return op.cost;
}

// ---- builder ----

// Registers `handler` for `opcode` with the register its EA field names, the register of
// the other field and the cost.
OpRecord& add_record(uint32_t opcode, OpHandler handler, uint8_t reg_index, uint8_t cost) {
  OpRecord& r = new_ind(opcode, handler, cost);
  r.ea_reg = ea_register(opcode & 0x3F);
  r.reg = reg_index;
  return r;
}

constexpr bool register_direct(int mode) { return mode == kEaDn || mode == kEaAn; }

// The size field (bits 7-6) of the byte, word and long forms.
template <int S>
constexpr uint32_t kSizeField = (S == 1   ? 0u
                                 : S == 2 ? 1u
                                          : 2u)
                                << 6;

// ADD, SUB <ea>,Dn (opmode 0ss); Dn,<ea> (opmode 1ss), where the Dn and An modes are
// ADDX, SUBX Dy,Dx and -(Ay),-(Ax).
template <bool Sub, int S>
void build_add_sub_size(uint32_t line) {
  static constexpr auto kToDn =
      by_valid_mode < S == 1 ? kClassData : kClassAll > ([](auto m) { return &op_to_dn<Sub, S, m()>; });
  static constexpr auto kToEa = by_valid_mode<kClassMemAlterable>([](auto m) { return &op_to_ea<Sub, S, m()>; });
  for (uint32_t r = 0; r < 8; ++r) {
    uint8_t dn = static_cast<uint8_t>(r);
    for (uint32_t field = 0; field < 64; ++field) {
      uint32_t op = line | r << 9 | kSizeField<S> | field;
      int mode = ea_index(field);
      if (kToDn[mode]) add_record(op, kToDn[mode], dn, S == 4 && register_direct(mode) ? 6 : 4);
      op |= 0x0100;
      if (mode == kEaDn) {
        add_record(op, handler<&op_extended_register<Sub, S>>(), dn, S == 4 ? 8 : 4);
      } else if (mode == kEaAn) {
        add_record(op, handler<&op_extended_memory<Sub, S>>(), static_cast<uint8_t>(8 + r), S == 4 ? 30 : 18);
      } else if (kToEa[mode]) {
        add_record(op, kToEa[mode], dn, 8);
      }
    }
  }
}

template <bool Sub, int S>
void build_address_arith(uint32_t line) {
  static constexpr auto kAddress = by_valid_mode<kClassAll>([](auto m) { return &op_address<Sub, S, m()>; });
  uint32_t opmode = S == 2 ? 0x00C0 : 0x01C0;
  for (uint32_t an = 0; an < 8; ++an) {
    for (uint32_t field = 0; field < 64; ++field) {
      int mode = ea_index(field);
      if (!kAddress[mode]) continue;
      uint8_t cost = S == 4 && register_direct(mode) ? 6 : 8;
      add_record(line | an << 9 | opmode | field, kAddress[mode], static_cast<uint8_t>(8 + an), cost);
    }
  }
}

template <bool Sub>
void build_add_sub(uint32_t line) {
  build_add_sub_size<Sub, 1>(line);
  build_add_sub_size<Sub, 2>(line);
  build_add_sub_size<Sub, 4>(line);
  build_address_arith<Sub, 2>(line);
  build_address_arith<Sub, 4>(line);
}

template <int S>
void build_compare_size() {
  static constexpr auto kCompare =
      by_valid_mode < S == 1 ? kClassData : kClassAll > ([](auto m) { return &op_compare<S, m()>; });
  static constexpr auto kCompareAddress = by_valid_mode<kClassAll>([](auto m) { return &op_compare_address<S, m()>; });
  for (uint32_t r = 0; r < 8; ++r) {
    uint32_t base = 0xB000 | r << 9;
    // CMPM shares the opmodes of EOR: EOR takes every mode but An, CMPM is the An one.
    for (uint32_t ay = 0; ay < 8; ++ay) {
      add_record(base | 0x0100 | kSizeField<S> | 0x08 | ay, handler<&op_compare_memory<S>>(),
                 static_cast<uint8_t>(8 + r), S == 4 ? 20 : 12);
    }
    for (uint32_t field = 0; field < 64; ++field) {
      int mode = ea_index(field);
      if (kCompare[mode]) {
        add_record(base | kSizeField<S> | field, kCompare[mode], static_cast<uint8_t>(r),
                   S == 4 && register_direct(mode) ? 6 : 4);
      }
      if (S != 1 && kCompareAddress[mode]) {
        uint32_t opmode = S == 2 ? 0x00C0 : 0x01C0;
        add_record(base | opmode | field, kCompareAddress[mode], static_cast<uint8_t>(8 + r),
                   S == 4 && register_direct(mode) ? 6 : 8);
      }
    }
  }
}

void build_compare() {
  build_compare_size<1>();
  build_compare_size<2>();
  build_compare_size<4>();
}

// ADDI, SUBI, CMPI: 0000 0110 / 0100 / 1100 ss, data alterable destinations.
template <int S>
void build_immediate_size() {
  static constexpr auto kAdd = by_valid_mode<kClassDataAlterable>([](auto m) { return &op_immediate<false, S, m()>; });
  static constexpr auto kSub = by_valid_mode<kClassDataAlterable>([](auto m) { return &op_immediate<true, S, m()>; });
  static constexpr auto kCmp = by_valid_mode<kClassDataAlterable>([](auto m) { return &op_compare_immediate<S, m()>; });
  for (uint32_t field = 0; field < 64; ++field) {
    int mode = ea_index(field);
    if (!kAdd[mode]) continue;
    bool dn = mode == kEaDn;
    uint8_t cost = S == 4 ? (dn ? 16 : 20) : (dn ? 8 : 12);
    add_record(0x0600 | kSizeField<S> | field, kAdd[mode], 0, cost);
    add_record(0x0400 | kSizeField<S> | field, kSub[mode], 0, cost);
    uint8_t compare_cost = S == 1 ? (dn ? 8 : 12) : S == 2 ? (dn ? 14 : 12) : (dn ? 14 : 20);
    add_record(0x0C00 | kSizeField<S> | field, kCmp[mode], 0, compare_cost);
  }
}

// ADDQ, SUBQ: 0101 qqq0 ss / 0101 qqq1 ss.
template <bool Sub, int S>
void build_quick_size() {
  static constexpr auto kQuick = by_valid_mode<kClassDataAlterable>([](auto m) { return &op_quick<Sub, S, m()>; });
  for (uint32_t q = 0; q < 8; ++q) {
    for (uint32_t field = 0; field < 64; ++field) {
      uint32_t op = 0x5000 | q << 9 | (Sub ? 0x0100 : 0) | kSizeField<S> | field;
      int mode = ea_index(field);
      OpRecord* r = nullptr;
      if (mode == kEaAn) {
        if (S == 1) continue;  // no byte operation on an address register
        r = &add_record(op, handler<&op_quick_address<Sub>>(), 0, 8);
      } else if (kQuick[mode]) {
        r = &add_record(op, kQuick[mode], 0, S == 4 ? 8 : 4);
      } else {
        continue;
      }
      r->data = q == 0 ? 8 : static_cast<int32_t>(q);
    }
  }
}

template <bool Sub>
void build_quick() {
  build_quick_size<Sub, 1>();
  build_quick_size<Sub, 2>();
  build_quick_size<Sub, 4>();
}

// NEGX 0100 0000 ss, CLR 0100 0010 ss, NEG 0100 0100 ss, TST 0100 1010 ss.
template <int S>
void build_single_operand_size() {
  static constexpr auto kNegx = by_valid_mode<kClassDataAlterable>([](auto m) { return &op_negx<S, m()>; });
  static constexpr auto kClr = by_valid_mode<kClassDataAlterable>([](auto m) { return &op_clr<S, m()>; });
  static constexpr auto kNeg = by_valid_mode<kClassDataAlterable>([](auto m) { return &op_neg<S, m()>; });
  static constexpr auto kTst = by_valid_mode<kClassDataAlterable>([](auto m) { return &op_tst<S, m()>; });
  for (uint32_t field = 0; field < 64; ++field) {
    int mode = ea_index(field);
    if (!kNeg[mode]) continue;
    uint32_t op = kSizeField<S> | field;
    bool dn = mode == kEaDn;
    uint8_t negate_cost = static_cast<uint8_t>(dn ? 6 : (S == 4 ? 8 : 4) + kEaTime[mode]);
    add_record(0x4000 | op, kNegx[mode], 0, negate_cost);
    add_record(0x4400 | op, kNeg[mode], 0, negate_cost);
    add_record(0x4200 | op, kClr[mode], 0, dn ? (S == 4 ? 6 : 4) : 8);
    add_record(0x4A00 | op, kTst[mode], 0, 4);
  }
}

void build_single_operand() {
  build_single_operand_size<1>();
  build_single_operand_size<2>();
  build_single_operand_size<4>();
  static constexpr auto kTas = by_valid_mode<kClassDataAlterable>([](auto m) { return &op_tas<m()>; });
  for (uint32_t field = 0; field < 64; ++field) {
    int mode = ea_index(field);
    if (!kTas[mode]) continue;
    add_record(0x4AC0 | field, kTas[mode], 0, static_cast<uint8_t>(mode == kEaDn ? 4 : 10 + kEaTime[mode]));
  }
}

// CHK <ea>,Dn: 0100 RRR1 10, data sources.
void build_chk() {
  static constexpr auto kChk = by_valid_mode<kClassData>([](auto m) { return &op_chk<m()>; });
  for (uint32_t dn = 0; dn < 8; ++dn) {
    for (uint32_t field = 0; field < 64; ++field) {
      int mode = ea_index(field);
      if (!kChk[mode]) continue;
      add_record(0x4180 | dn << 9 | field, kChk[mode], static_cast<uint8_t>(dn),
                 static_cast<uint8_t>(10 + kEaTime[mode]));
    }
  }
}

}  // namespace

void build_arithmetic() {
  build_add_sub<false>(0xD000);
  build_add_sub<true>(0x9000);
  build_compare();
  build_immediate_size<1>();
  build_immediate_size<2>();
  build_immediate_size<4>();
  build_quick<false>();
  build_quick<true>();
  build_single_operand();
  build_chk();
}

}  // namespace koru
