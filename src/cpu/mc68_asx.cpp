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
// Record: ea_reg the bound's EA register, reg Dn, cost, aux what the trap adds to the
// exception's cycles.

template <int Src>
uint32_t op_chk(const OpRecord& op) {
  int32_t bound = Size<2>::sign(ea::read<Src, 2>(op.ea_reg));
  int32_t value = Size<2>::sign(reg(op.reg));
  if (value < 0) {
    set_ccr_bits(kSrN, kSrN);
    // The chip tests Dn - bound first, in 16 bits: a negative Dn it finds only after that
    // costs it 2 cycles more.
    bool found_first = static_cast<int16_t>(value - bound) > 0;
    return enter_exception(kVectorChk) + op.aux + (found_first || op.aux == 0 ? 0u : 2u);
  }
  set_ccr_bits(kSrN, 0);
  if (value > bound) return enter_exception(kVectorChk) + op.aux;
  return op.cost;
}

// ---- builder ----

// The cycle costs of the arithmetic family, by form (see FormCost): the chip's and the
// flat tables of earlier versions. CHK's trap adds `chk_trap` and its EA time to the
// exception (2 more for a negative Dn within the bound; the flat tables charge the
// exception alone).
struct ArithmeticCosts {
  FormCost to_dn;              // ADD, SUB <ea>,Dn
  FormCost to_ea;              // ADD, SUB Dn,<ea>
  FormCost extended;           // ADDX, SUBX Dy,Dx / -(Ay),-(Ax)
  FormCost address;            // ADDA, SUBA
  FormCost compare;            // CMP
  FormCost compare_address;    // CMPA
  FormCost compare_memory;     // CMPM
  FormCost immediate;          // ADDI, SUBI
  FormCost compare_immediate;  // CMPI
  FormCost quick;              // ADDQ, SUBQ to data
  FormCost quick_address;      // ADDQ, SUBQ to An
  FormCost negate;             // NEG, NEGX
  FormCost clear;              // CLR
  FormCost test;               // TST
  FormCost tas;                // TAS (byte)
  FormCost chk;                // CHK (word), no trap
  uint8_t chk_trap;            // CHK's trap, beside the exception and the EA time
};
// clang-format off
constexpr ArithmeticCosts kChipCosts = {
  .to_dn             = {{ 4,  4,  8}, { 4,  4,  6}, kSizedEa, {0, 0, 2}},
  .to_ea             = {{ 0,  0,  0}, { 8,  8, 12}, kSizedEa},
  .extended          = {{ 4,  4,  8}, {18, 18, 30}},
  .address           = {{ 8,  8,  8}, { 8,  8,  6}, kSizedEa, {0, 0, 2}},
  .compare           = {{ 4,  4,  6}, { 4,  4,  6}, kSizedEa},
  .compare_address   = {{ 6,  6,  6}, { 6,  6,  6}, kSizedEa},
  .compare_memory    = {{ 0,  0,  0}, {12, 12, 20}},
  .immediate         = {{ 8,  8, 16}, {12, 12, 20}, kSizedEa},
  .compare_immediate = {{ 8,  8, 14}, { 8,  8, 12}, kSizedEa},
  .quick             = {{ 4,  4,  8}, { 8,  8, 12}, kSizedEa},
  .quick_address     = {{ 8,  8,  8}, { 8,  8,  8}},
  .negate            = {{ 4,  4,  6}, { 8,  8, 12}, kSizedEa},
  .clear             = {{ 4,  4,  6}, { 8,  8, 12}, kSizedEa},
  .test              = {{ 4,  4,  4}, { 4,  4,  4}, kSizedEa},
  .tas               = {{ 4,  4,  4}, {10, 10, 10}, kSizedEa},
  .chk               = {{10, 10, 10}, {10, 10, 10}, kSizedEa},
  .chk_trap          = 4,
};
constexpr ArithmeticCosts kFlatCosts = {
  .to_dn             = {{ 4,  4,  6}, { 4,  4,  4}},
  .to_ea             = {{ 0,  0,  0}, { 8,  8,  8}},
  .extended          = {{ 4,  4,  8}, {18, 18, 30}},
  .address           = {{ 8,  8,  6}, { 8,  8,  8}},
  .compare           = {{ 4,  4,  6}, { 4,  4,  4}},
  .compare_address   = {{ 8,  8,  6}, { 8,  8,  8}},
  .compare_memory    = {{ 0,  0,  0}, {12, 12, 20}},
  .immediate         = {{ 8,  8, 16}, {12, 12, 20}},
  .compare_immediate = {{ 8, 14, 14}, {12, 12, 20}},
  .quick             = {{ 4,  4,  8}, { 4,  4,  8}},
  .quick_address     = {{ 8,  8,  8}, { 8,  8,  8}},
  .negate            = {{ 6,  6,  6}, { 4,  4,  8}, kWordEa},
  .clear             = {{ 4,  4,  6}, { 8,  8,  8}},
  .test              = {{ 4,  4,  4}, { 4,  4,  4}},
  .tas               = {{ 4,  4,  4}, {10, 10, 10}, kWordEa},
  .chk               = {{10, 10, 10}, {10, 10, 10}, kWordEa},
  .chk_trap          = 0,
};
// clang-format on
const ArithmeticCosts& costs() { return timed(kChipCosts, kFlatCosts); }

// Registers `handler` for `opcode` with the register its EA field names, the register of
// the other field and the cost.
OpRecord& add_record(uint32_t opcode, OpHandler handler, uint8_t reg_index, uint8_t cost) {
  OpRecord& r = new_ind(opcode, handler, cost);
  r.ea_reg = ea_register(opcode & 0x3F);
  r.reg = reg_index;
  return r;
}

// The size field (bits 7-6) of the byte, word and long forms.
template <int S>
constexpr uint32_t kSizeField = static_cast<uint32_t>(size_index(S)) << 6;

// A byte cannot be read from an address register.
template <int S>
constexpr uint16_t kSourceClass = S == 1 ? kClassData : kClassAll;

// ADD, SUB <ea>,Dn (opmode 0ss); Dn,<ea> (opmode 1ss), where the Dn and An modes are
// ADDX, SUBX Dy,Dx and -(Ay),-(Ax).
template <bool Sub, int S>
void build_add_sub_size(uint32_t line) {
  const ModeTable kToDn = by_valid_mode_timed<kSourceClass<S>, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_to_dn<Sub, S, m()>; }, [](const auto& c, auto m) { return cost_of(c.to_dn, S, m()); });
  const ModeTable kToEa = by_valid_mode_timed<kClassMemAlterable, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_to_ea<Sub, S, m()>; }, [](const auto& c, auto m) { return cost_of(c.to_ea, S, m()); });
  auto to_dn = [](int mode) { return cost_of(costs().to_dn, S, mode); };
  auto to_ea = [](int mode) { return cost_of(costs().to_ea, S, mode); };
  for (uint32_t r = 0; r < 8; ++r) {
    uint32_t base = line | r << 9 | kSizeField<S>;
    uint8_t dn = static_cast<uint8_t>(r);
    register_modes(base, kToDn, to_dn, dn);
    register_modes(base | 0x0100, kToEa, to_ea, dn);
    for (uint32_t y = 0; y < 8; ++y) {
      add_record(base | 0x0100 | y, handler<&op_extended_register<Sub, S>>(), dn, cost_of(costs().extended, S, kEaDn));
      add_record(base | 0x0108 | y, handler<&op_extended_memory<Sub, S>>(), static_cast<uint8_t>(8 + r),
                 cost_of(costs().extended, S, kEaPreDec));
    }
  }
}

template <bool Sub, int S>
void build_address_arith(uint32_t line) {
  const ModeTable kAddress = by_valid_mode_timed<kClassAll, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_address<Sub, S, m()>; },
      [](const auto& c, auto m) { return cost_of(c.address, S, m()); });
  uint32_t opmode = S == 2 ? 0x00C0 : 0x01C0;
  for (uint32_t an = 0; an < 8; ++an) {
    register_modes(
        line | an << 9 | opmode, kAddress, [](int mode) { return cost_of(costs().address, S, mode); },
        static_cast<uint8_t>(8 + an));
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
  const ModeTable kCompare = by_valid_mode_timed<kSourceClass<S>, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_compare<S, m()>; }, [](const auto& c, auto m) { return cost_of(c.compare, S, m()); });
  const ModeTable kCompareAddress = by_valid_mode_timed<kClassAll, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_compare_address<S, m()>; },
      [](const auto& c, auto m) { return cost_of(c.compare_address, S, m()); });
  for (uint32_t r = 0; r < 8; ++r) {
    uint32_t base = 0xB000 | r << 9;
    // CMPM shares the opmodes of EOR: EOR takes every mode but An, CMPM is the An one.
    for (uint32_t ay = 0; ay < 8; ++ay) {
      add_record(base | 0x0100 | kSizeField<S> | 0x08 | ay, handler<&op_compare_memory<S>>(),
                 static_cast<uint8_t>(8 + r), cost_of(costs().compare_memory, S, kEaPostInc));
    }
    register_modes(
        base | kSizeField<S>, kCompare, [](int mode) { return cost_of(costs().compare, S, mode); },
        static_cast<uint8_t>(r));
    if constexpr (S != 1) {
      uint32_t opmode = S == 2 ? 0x00C0 : 0x01C0;
      register_modes(
          base | opmode, kCompareAddress, [](int mode) { return cost_of(costs().compare_address, S, mode); },
          static_cast<uint8_t>(8 + r));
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
  const ModeTable kAdd = by_valid_mode_timed<kClassDataAlterable, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_immediate<false, S, m()>; },
      [](const auto& c, auto m) { return cost_of(c.immediate, S, m()); });
  const ModeTable kSub = by_valid_mode_timed<kClassDataAlterable, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_immediate<true, S, m()>; },
      [](const auto& c, auto m) { return cost_of(c.immediate, S, m()); });
  const ModeTable kCmp = by_valid_mode_timed<kClassDataAlterable, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_compare_immediate<S, m()>; },
      [](const auto& c, auto m) { return cost_of(c.compare_immediate, S, m()); });
  auto immediate = [](int mode) { return cost_of(costs().immediate, S, mode); };
  register_modes(0x0600 | kSizeField<S>, kAdd, immediate);
  register_modes(0x0400 | kSizeField<S>, kSub, immediate);
  register_modes(0x0C00 | kSizeField<S>, kCmp, [](int mode) { return cost_of(costs().compare_immediate, S, mode); });
}

// ADDQ and SUBQ to An cost the same in every size and in both tables.
constexpr uint32_t kQuickAddressCost = cost_of(kChipCosts.quick_address, 2, kEaAn);
static_assert(cost_of(kChipCosts.quick_address, 4, kEaAn) == kQuickAddressCost &&
              cost_of(kFlatCosts.quick_address, 2, kEaAn) == kQuickAddressCost &&
              cost_of(kFlatCosts.quick_address, 4, kEaAn) == kQuickAddressCost);

// ADDQ, SUBQ: 0101 qqq0 ss / 0101 qqq1 ss.
template <bool Sub, int S>
void build_quick_size() {
  const ModeTable kQuick = by_valid_mode_timed<kClassDataAlterable, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_quick<Sub, S, m()>; }, [](const auto& c, auto m) { return cost_of(c.quick, S, m()); });
  for (uint32_t q = 0; q < 8; ++q) {
    uint32_t base = 0x5000 | q << 9 | (Sub ? 0x0100 : 0) | kSizeField<S>;
    int32_t data = q == 0 ? 8 : static_cast<int32_t>(q);
    register_modes(
        base, kQuick, [](int mode) { return cost_of(costs().quick, S, mode); }, 0,
        [data](OpRecord& r, int) { r.data = data; });
    if constexpr (S != 1) {  // no byte operation on an address register
      for (uint32_t an = 0; an < 8; ++an) {
        add_record(base | 0x08 | an, handler_with_cost<&op_quick_address<Sub>, kQuickAddressCost>(), 0,
                   cost_of(costs().quick_address, S, kEaAn))
            .data = data;
      }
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
  const ModeTable kNegx = by_valid_mode_timed<kClassDataAlterable, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_negx<S, m()>; }, [](const auto& c, auto m) { return cost_of(c.negate, S, m()); });
  const ModeTable kClr = by_valid_mode_timed<kClassDataAlterable, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_clr<S, m()>; }, [](const auto& c, auto m) { return cost_of(c.clear, S, m()); });
  const ModeTable kNeg = by_valid_mode_timed<kClassDataAlterable, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_neg<S, m()>; }, [](const auto& c, auto m) { return cost_of(c.negate, S, m()); });
  const ModeTable kTst = by_valid_mode_timed<kClassDataAlterable, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_tst<S, m()>; }, [](const auto& c, auto m) { return cost_of(c.test, S, m()); });
  auto negate = [](int mode) { return cost_of(costs().negate, S, mode); };
  register_modes(0x4000 | kSizeField<S>, kNegx, negate);
  register_modes(0x4400 | kSizeField<S>, kNeg, negate);
  register_modes(0x4200 | kSizeField<S>, kClr, [](int mode) { return cost_of(costs().clear, S, mode); });
  register_modes(0x4A00 | kSizeField<S>, kTst, [](int mode) { return cost_of(costs().test, S, mode); });
}

void build_single_operand() {
  build_single_operand_size<1>();
  build_single_operand_size<2>();
  build_single_operand_size<4>();
  static constexpr auto kTas = by_valid_mode<kClassDataAlterable>([](auto m) { return &op_tas<m()>; });
  register_modes(0x4AC0, kTas, [](int mode) { return cost_of(costs().tas, 1, mode); });
}

// CHK <ea>,Dn: 0100 RRR1 10, data sources.
void build_chk() {
  static constexpr auto kChk = by_valid_mode<kClassData>([](auto m) { return &op_chk<m()>; });
  for (uint32_t dn = 0; dn < 8; ++dn) {
    register_modes(
        0x4180 | dn << 9, kChk, [](int mode) { return cost_of(costs().chk, 2, mode); }, static_cast<uint8_t>(dn),
        [](OpRecord& r, int mode) {
          r.aux = costs().chk_trap ? static_cast<uint8_t>(costs().chk_trap + ea_time(2, mode)) : 0;
        });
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
