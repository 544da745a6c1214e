// Data movement: MOVE, MOVEA, MOVEQ, MOVE to and from SR and CCR, MOVE USP, MOVEM,
// MOVEP, LEA, PEA, EXG, SWAP, EXT, LINK and UNLK.

#include <bit>
#include <utility>

#include "cpu/handler_table.h"
#include "cpu/m6a_acc.h"
#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"
#include "cpu/mc68_next.h"

namespace koru {
namespace {

// ---- MOVE, MOVEA, MOVEQ ----
// Record: ea_reg source register, reg destination register, cost.

// A MOVE.L whose destination write is misaligned faults part-way through the 68000's
// sequence, and the flags show how far it got: untouched, or N and Z from one word.
template <int Src, int Dst>
[[noreturn]] void move_long_fault(uint32_t v, uint32_t fault_address) {
  constexpr bool register_source = Src == kEaDn || Src == kEaAn || Src == kEaImm;
  if constexpr (Dst == kEaInd || Dst == kEaPostInc) {
    if (!register_source) store_nzvc(flags_nz<2>(v));
  } else if constexpr (Dst == kEaDisp || Dst == kEaIndex) {
    if (register_source) {
      set_ccr_bits(kSrN | kSrZ, flags_nz<2>(v >> 16));
    } else {
      store_nzvc(flags_nz<4>(v));
    }
  } else if constexpr (Dst == kEaAbsL) {
    store_nzvc(register_source ? flags_nz<4>(v) : flags_nz<2>(v));
  } else {
    store_nzvc(flags_nz<4>(v));
  }
  address_error(fault_address, true);
  abandon_instruction();
}

template <int Src, int Dst>
uint32_t move_long_to_memory(const OpRecord& op, uint32_t v) {
  CpuState& c = machine.cpu;
  uint32_t a;
  if constexpr (Dst == kEaPreDec) {
    // The low word goes first, at An - 2; An changes only when the write succeeds.
    a = c.regs[op.reg] - 4;
    if (a & 1) move_long_fault<Src, Dst>(v, a + 2);
  } else {
    a = ea::address<Dst>(op.reg);
    if (a & 1) move_long_fault<Src, Dst>(v, a);
  }
  set_logic_flags<4>(v);
  ea::trace_memory<4>(a, v);
  ea::bus_write<4>(a, v);
  if constexpr (Dst == kEaPreDec) c.regs[op.reg] = a;
  if constexpr (Dst == kEaPostInc) c.regs[op.reg] = a + 4;
  return op.cost;
}

template <int S, int Src, int Dst>
uint32_t op_move(const OpRecord& op) {
  if constexpr (S == 4 && Dst != kEaDn) {
    return move_long_to_memory<Src, Dst>(op, ea::read<Src, 4>(op.ea_reg));
  } else {
    uint32_t v = ea::read<Src, S>(op.ea_reg);
    // The flags are set before the destination is written, so a faulting write leaves them.
    set_logic_flags<S>(v);
    ea::write<Dst, S>(op.reg, v);
    return op.cost;
  }
}

template <int S, int Src>
uint32_t op_movea(const OpRecord& op) {
  uint32_t v = ea::read<Src, S>(op.ea_reg);
  machine.cpu.regs[op.reg] = S == 2 ? static_cast<uint32_t>(static_cast<int16_t>(v)) : v;
  return op.cost;
}

// Record: reg Dn, data the sign-extended byte, aux its N and Z bits.
uint32_t op_moveq(const OpRecord& op) {
  machine.cpu.regs[op.reg] = static_cast<uint32_t>(op.data);
  store_nzvc(op.aux);
  return op.cost;
}

// ---- MOVE from SR, MOVE to CCR, MOVE to SR, MOVE USP ----
// Record: ea_reg the EA register (the An for MOVE USP), cost.

// The 68000 reads the destination before it writes SR there, so a misaligned destination
// faults as a read, with the mode's side effect already applied.
template <int M>
uint32_t op_move_from_sr(const OpRecord& op) {
  uint32_t sr = machine.cpu.sr();
  ea::modify<M, 2>(op.ea_reg, [sr](uint32_t) { return sr; });
  return op.cost;
}

template <int M>
uint32_t op_move_to_ccr(const OpRecord& op) {
  uint32_t v = ea::read<M, 2>(op.ea_reg);
  store_xnzvc(v);
  return op.cost;
}

// Privileged: in user mode the violation comes before the source (and any extension word)
// is read.
template <int M>
uint32_t op_move_to_sr(const OpRecord& op) {
  if (!(machine.cpu.sys & kSrS)) return privilege_violation();
  set_sr(ea::read<M, 2>(op.ea_reg));
  return op.cost;
}

// While S is set the user stack pointer lives in usp.
template <bool ToUsp>
uint32_t op_move_usp(const OpRecord& op) {
  CpuState& c = machine.cpu;
  if (!(c.sys & kSrS)) return privilege_violation();
  if constexpr (ToUsp) {
    c.usp = c.regs[op.ea_reg];
  } else {
    c.regs[op.ea_reg] = c.usp;
  }
  return op.cost;
}

// ---- MOVEM ----
// Record: ea_reg the EA register, cost, aux the cost of each register moved. The register
// mask is the first extension word, the EA's own extension words follow it. Every
// transfer is a bus access of its own; as all of them share the parity of the first, a
// misaligned address faults before any transfer, leaving every register as it was.

template <int S>
inline void movem_store(uint32_t a, uint32_t v) {
  ea::trace_memory<S>(a, v & Size<S>::mask);
  ea::bus_write<S>(a, v & Size<S>::mask);
}

// -(An): mask bit 0 is A7, stored at the highest address. An is written back only at the
// end, so a stored An is the value it had when the instruction began.
template <int S>
uint32_t op_movem_to_predec(const OpRecord& op) {
  CpuState& c = machine.cpu;
  uint32_t mask = ea::fetch_word();
  uint32_t cost = op.cost + op.aux * static_cast<uint32_t>(std::popcount(mask));
  uint32_t a = c.regs[op.ea_reg];
  // A long goes out low word first, at An - 2: that is the access that faults.
  if (S == 4 && (a & 1) && mask != 0) [[unlikely]] {
    address_error(a - 2, true);
    abandon_instruction();
  }
  for (; mask != 0; mask &= mask - 1) {
    a -= S;
    movem_store<S>(a, c.regs[15 - std::countr_zero(mask)]);
  }
  c.regs[op.ea_reg] = a;
  return cost;
}

// Control modes: mask bit 0 is D0, stored at the lowest address.
template <int S, int M>
uint32_t op_movem_to_control(const OpRecord& op) {
  CpuState& c = machine.cpu;
  uint32_t mask = ea::fetch_word();
  uint32_t cost = op.cost + op.aux * static_cast<uint32_t>(std::popcount(mask));
  uint32_t a = ea::address<M>(op.ea_reg);
  for (; mask != 0; mask &= mask - 1) {
    movem_store<S>(a, c.regs[std::countr_zero(mask)]);
    a += S;
  }
  return cost;
}

// Memory to registers: mask bit 0 is D0; words are sign-extended into data registers too.
// PC-relative sources are read in program space. For (An)+ the final address replaces any
// value loaded into An.
template <int S, int M>
uint32_t op_movem_to_registers(const OpRecord& op) {
  CpuState& c = machine.cpu;
  uint32_t mask = ea::fetch_word();
  uint32_t cost = op.cost + op.aux * static_cast<uint32_t>(std::popcount(mask));
  uint32_t a = ea::address<M>(op.ea_reg);
  for (; mask != 0; mask &= mask - 1) {
    constexpr bool kProgram = M == kEaPcDisp || M == kEaPcIndex;
    uint32_t v = kProgram ? ea::bus_read_program<S>(a) : ea::bus_read<S>(a);
    ea::trace_memory<S>(a, v);
    c.regs[std::countr_zero(mask)] = static_cast<uint32_t>(Size<S>::sign(v));
    a += S;
  }
  if constexpr (M == kEaPostInc) c.regs[op.ea_reg] = a;
  return cost;
}

// ---- MOVEP ----
// Record: ea_reg Ay, reg Dx, cost. The bytes sit at every other address (one half of the
// data bus), most significant first; byte accesses never raise an address error.

template <int S>
uint32_t op_movep_to_register(const OpRecord& op) {
  uint32_t a = ea::address<kEaDisp>(op.ea_reg);
  uint32_t v = 0;
  for (int i = 0; i < S; ++i) v = v << 8 | ea::bus_read<1>(a + 2 * i);
  ea::trace_memory<S>(a, v);
  ea::write_dn<S>(op.reg, v);
  return op.cost;
}

template <int S>
uint32_t op_movep_to_memory(const OpRecord& op) {
  CpuState& c = machine.cpu;
  uint32_t a = ea::address<kEaDisp>(op.ea_reg);
  uint32_t v = c.regs[op.reg] & Size<S>::mask;
  ea::trace_memory<S>(a, v);
  for (int i = 0; i < S; ++i) ea::bus_write<1>(a + 2 * i, (v >> (8 * (S - 1 - i))) & 0xFF);
  return op.cost;
}

// ---- LEA, PEA ----
// Record: ea_reg the EA register, reg the destination An (LEA), cost.

template <int M>
uint32_t op_lea(const OpRecord& op) {
  machine.cpu.regs[op.reg] = ea::address<M>(op.ea_reg);
  return op.cost;
}

template <int M>
uint32_t op_pea(const OpRecord& op) {
  CpuState& c = machine.cpu;
  uint32_t a = ea::address<M>(op.ea_reg);
  uint32_t sp = c.regs[15] - 4;
  c.regs[15] = sp;
  ea::trace_memory<4>(sp, a);
  ea::bus_write<4>(sp, a);
  return op.cost;
}

// ---- EXG, SWAP, EXT ----
// Record: reg and ea_reg the registers (EXG), reg Dn (SWAP, EXT), cost.

uint32_t op_exg(const OpRecord& op) {
  uint32_t* r = machine.cpu.regs;
  std::swap(r[op.reg], r[op.ea_reg]);
  return op.cost;
}

uint32_t op_swap(const OpRecord& op) {
  uint32_t& r = machine.cpu.regs[op.reg];
  r = std::rotl(r, 16);
  set_logic_flags<4>(r);
  return op.cost;
}

// EXT.W extends the low byte into the low word, EXT.L the low word into the register.
template <int S>
uint32_t op_ext(const OpRecord& op) {
  uint32_t& r = machine.cpu.regs[op.reg];
  if constexpr (S == 2) {
    r = (r & 0xFFFF0000) | (static_cast<uint32_t>(static_cast<int8_t>(r)) & 0xFFFF);
  } else {
    r = static_cast<uint32_t>(static_cast<int16_t>(r));
  }
  set_logic_flags<S>(r);
  return op.cost;
}

// ---- LINK, UNLK ----
// Record: ea_reg An, cost.

// The old An is pushed (for LINK A7, the A7 before the push), An becomes the frame
// pointer and the displacement word then moves A7 past the frame.
uint32_t op_link(const OpRecord& op) {
  CpuState& c = machine.cpu;
  uint32_t old = c.regs[op.ea_reg];
  uint32_t sp = c.regs[15] - 4;
  c.regs[15] = sp;
  ea::trace_memory<4>(sp, old);
  ea::bus_write<4>(sp, old);
  c.regs[op.ea_reg] = sp;
  c.regs[15] = sp + static_cast<uint32_t>(static_cast<int16_t>(ea::fetch_word()));
  return op.cost;
}

// The saved frame pointer is read first: a misaligned An faults with A7 unchanged. For
// UNLK A7 the loaded value wins over A7 + 4.
uint32_t op_unlk(const OpRecord& op) {
  CpuState& c = machine.cpu;
  uint32_t fp = c.regs[op.ea_reg];
  uint32_t v = ea::bus_read<4>(fp);
  ea::trace_memory<4>(fp, v);
  c.regs[15] = fp + 4;
  c.regs[op.ea_reg] = v;
  return op.cost;
}

// ---- builders ----

// The cycle costs of the movement family: the chip's and the flat tables of earlier
// versions. MOVE and MOVEA add their operands' EA times to `move` (a -(An) destination
// costs the chip what (An) does, the flat tables its own EA time); the status moves are
// forms (see FormCost); MOVEM costs its base by mode and, on the chip, each register
// moved; LEA goes by mode and PEA adds to it.
struct MovementCosts {
  uint8_t move;           // MOVE, MOVEA, + EA times
  bool chip_destination;  // a -(An) destination costs what (An) does
  uint8_t moveq;
  FormCost from_sr;  // MOVE from SR
  FormCost to_sr;    // MOVE to CCR, MOVE to SR
  uint8_t move_usp;
  uint8_t movem_to_predec[2];                // MOVEM.W, .L to -(An)
  uint8_t movem_to_control[kEaModeCount];    // MOVEM registers to memory, by mode
  uint8_t movem_to_registers[kEaModeCount];  // MOVEM memory to registers, by mode
  uint8_t movem_per_register[2];             // MOVEM.W, .L: each register moved
  uint8_t movep[2];                          // MOVEP.W, MOVEP.L
  uint8_t lea[kEaModeCount];                 // control modes
  uint8_t pea_more;                          // PEA: LEA's cost and this
  uint8_t exg;
  uint8_t swap;
  uint8_t ext;
  uint8_t link;
  uint8_t unlk;
};
// clang-format off
constexpr MovementCosts kChipCosts = {
  .move = 4, .chip_destination = true, .moveq = 4,
  .from_sr = {{ 6,  6,  6}, { 8,  8,  8}, kWordEa},
  .to_sr   = {{12, 12, 12}, {12, 12, 12}, kWordEa},
  .move_usp = 4,
  .movem_to_predec = {8, 8},
  .movem_to_control   = {0, 0,  8,  0, 0, 12, 14, 12, 16,  0,  0, 0},
  .movem_to_registers = {0, 0, 12, 12, 0, 16, 18, 16, 20, 16, 18, 0},
  .movem_per_register = {4, 8},
  .movep = {16, 24},
  .lea = {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12, 0},
  .pea_more = 8,
  .exg = 6, .swap = 4, .ext = 4, .link = 16, .unlk = 12,
};
constexpr MovementCosts kFlatCosts = {
  .move = 4, .chip_destination = false, .moveq = 4,
  .from_sr = {{ 6,  6,  6}, { 8,  8,  8}, kWordEa},
  .to_sr   = {{12, 12, 12}, {12, 12, 12}, kWordEa},
  .move_usp = 4,
  .movem_to_predec = {16, 40},
  .movem_to_control   = {0, 0, 36,  0, 0, 36, 36, 36, 36, 36, 36, 0},
  .movem_to_registers = {0, 0, 36, 40, 0, 36, 36, 36, 36, 36, 36, 0},
  .movem_per_register = {0, 0},
  .movep = {16, 20},
  .lea = {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12, 0},
  .pea_more = 10,
  .exg = 6, .swap = 4, .ext = 4, .link = 16, .unlk = 12,
};
// clang-format on
const MovementCosts& costs() { return timed(kChipCosts, kFlatCosts); }

// A MOVE destination's share: its EA time, for -(An) on the chip that of (An).
constexpr uint8_t destination_time(const MovementCosts& c, int size, int mode) {
  return ea_time(size, c.chip_destination && mode == kEaPreDec ? kEaInd : mode);
}

// A byte cannot be read from an address register.
template <int S>
constexpr uint16_t kSourceClass = S == 1 ? kClassData : kClassAll;

// MOVE and MOVEA: 00ss RRR MMM mmm rrr, the destination fields being register, mode.
template <int S>
void build_move_size(uint32_t size_bits) {
  const auto& kMove = by_valid_mode_pair_timed<kClassDataAlterable, kSourceClass<S>, kChipCosts, kFlatCosts>(
      [](auto dst, auto src) { return &op_move<S, src(), dst()>; },
      [](const auto& c, auto dst, auto src) { return c.move + ea_time(S, src()) + destination_time(c, S, dst()); });
  const ModeTable kMovea = by_valid_mode_timed<kClassAll, kChipCosts, kFlatCosts>(
      [](auto src) { return &op_movea<S, src()>; }, [](const auto& c, auto src) { return c.move + ea_time(S, src()); });
  for (uint32_t dst_field = 0; dst_field < 64; ++dst_field) {
    uint32_t mode = dst_field >> 3, reg = dst_field & 7;
    uint32_t base = size_bits << 12 | reg << 9 | mode << 6;
    int dst = ea_index(mode, reg);
    uint8_t dst_reg = ea_register(dst_field);
    if (dst == kEaAn) {
      if constexpr (S != 1) {
        register_modes(
            base, kMovea, [](int src) { return costs().move + ea_time(S, src); }, dst_reg);
      }
      continue;
    }
    register_modes(
        base, kMove[dst], [dst](int src) { return costs().move + ea_time(S, src) + destination_time(costs(), S, dst); },
        dst_reg);
  }
}

static_assert(kChipCosts.moveq == kFlatCosts.moveq);

void build_moveq() {
  for (uint32_t op = 0x7000; op < 0x8000; ++op) {
    if (op & 0x0100) continue;
    int32_t value = static_cast<int8_t>(op & 0xFF);
    OpRecord& r = new_ind(op, handler_with_cost<&op_moveq, kChipCosts.moveq>(), costs().moveq);
    r.reg = static_cast<uint8_t>((op >> 9) & 7);
    r.data = value;
    r.aux = static_cast<uint8_t>(value < 0 ? kSrN : value == 0 ? kSrZ : 0);
  }
}

// MOVE from SR (data alterable), MOVE to CCR and MOVE to SR (data).
void build_status_moves() {
  static constexpr auto kFromSr = by_valid_mode<kClassDataAlterable>([](auto m) { return &op_move_from_sr<m()>; });
  static constexpr auto kToCcr = by_valid_mode<kClassData>([](auto m) { return &op_move_to_ccr<m()>; });
  static constexpr auto kToSr = by_valid_mode<kClassData>([](auto m) { return &op_move_to_sr<m()>; });
  auto to_sr = [](int m) { return cost_of(costs().to_sr, 2, m); };
  register_modes(0x40C0, kFromSr, [](int m) { return cost_of(costs().from_sr, 2, m); });
  register_modes(0x44C0, kToCcr, to_sr);
  register_modes(0x46C0, kToSr, to_sr);
  for (uint32_t n = 0; n < 8; ++n) {
    new_ind(0x4E60 | n, handler<&op_move_usp<true>>(), costs().move_usp).ea_reg = static_cast<uint8_t>(8 + n);
    new_ind(0x4E68 | n, handler<&op_move_usp<false>>(), costs().move_usp).ea_reg = static_cast<uint8_t>(8 + n);
  }
}

// MOVEM: registers to -(An) or a control mode, and (An)+ or a control mode to registers.
template <int S>
void build_movem_size(uint32_t size_bit) {
  static constexpr ModeTable kToMemory = [] {
    ModeTable t = by_valid_mode<kClassControl>([](auto m) { return &op_movem_to_control<S, m()>; });
    t[kEaPreDec] = handler<&op_movem_to_predec<S>>();
    return t;
  }();
  static constexpr auto kToRegisters =
      by_valid_mode<kClassControl | 1u << kEaPostInc>([](auto m) { return &op_movem_to_registers<S, m()>; });
  auto per_register = [](OpRecord& r, int) { r.aux = costs().movem_per_register[S / 4]; };
  register_modes(
      0x4880 | size_bit << 6, kToMemory,
      [](int m) { return m == kEaPreDec ? costs().movem_to_predec[S / 4] : costs().movem_to_control[m]; }, 0,
      per_register);
  register_modes(
      0x4C80 | size_bit << 6, kToRegisters, [](int m) { return costs().movem_to_registers[m]; }, 0, per_register);
}

void build_movep() {
  static constexpr OpHandler kHandlers[4] = {handler<&op_movep_to_register<2>>(), handler<&op_movep_to_register<4>>(),
                                             handler<&op_movep_to_memory<2>>(), handler<&op_movep_to_memory<4>>()};
  for (uint32_t dx = 0; dx < 8; ++dx) {
    for (uint32_t form = 0; form < 4; ++form) {  // bit 6 of the opcode: long
      for (uint32_t ay = 0; ay < 8; ++ay) {
        OpRecord& r = new_ind(0x0108 | dx << 9 | form << 6 | ay, kHandlers[form], costs().movep[form & 1]);
        r.ea_reg = static_cast<uint8_t>(8 + ay);
        r.reg = static_cast<uint8_t>(dx);
      }
    }
  }
}

void build_lea_pea() {
  const ModeTable kLea = by_valid_mode_timed<kClassControl, kChipCosts, kFlatCosts>(
      [](auto m) { return &op_lea<m()>; }, [](const auto& c, auto m) { return c.lea[m()]; });
  static constexpr auto kPea = by_valid_mode<kClassControl>([](auto m) { return &op_pea<m()>; });
  for (uint32_t an = 0; an < 8; ++an) {
    register_modes(
        0x41C0 | an << 9, kLea, [](int m) { return costs().lea[m]; }, static_cast<uint8_t>(8 + an));
  }
  register_modes(0x4840, kPea, [](int m) { return costs().lea[m] + costs().pea_more; });
}

void build_exg() {
  struct Form {
    uint32_t base;
    uint32_t x_bank;  // 0 for a data register, 8 for an address register
    uint32_t y_bank;
  };
  static constexpr Form kForms[3] = {{0xC140, 0, 0}, {0xC148, 8, 8}, {0xC188, 0, 8}};  // Dx,Dy; Ax,Ay; Dx,Ay
  for (const Form& f : kForms) {
    for (uint32_t rx = 0; rx < 8; ++rx) {
      for (uint32_t ry = 0; ry < 8; ++ry) {
        OpRecord& r = new_ind(f.base | rx << 9 | ry, handler<&op_exg>(), costs().exg);
        r.reg = static_cast<uint8_t>(f.x_bank + rx);
        r.ea_reg = static_cast<uint8_t>(f.y_bank + ry);
      }
    }
  }
}

void build_register_ops() {
  for (uint8_t n = 0; n < 8; ++n) {
    new_ind(0x4840 | n, handler<&op_swap>(), costs().swap).reg = n;
    new_ind(0x4880 | n, handler<&op_ext<2>>(), costs().ext).reg = n;
    new_ind(0x48C0 | n, handler<&op_ext<4>>(), costs().ext).reg = n;
    new_ind(0x4E50 | n, handler<&op_link>(), costs().link).ea_reg = static_cast<uint8_t>(8 + n);
    new_ind(0x4E58 | n, handler<&op_unlk>(), costs().unlk).ea_reg = static_cast<uint8_t>(8 + n);
  }
}

}  // namespace

void build_movement() {
  build_move_size<1>(1);
  build_move_size<4>(2);
  build_move_size<2>(3);
  build_moveq();
  build_status_moves();
  build_movem_size<2>(0);
  build_movem_size<4>(1);
  build_movep();
  build_lea_pea();
  build_exg();
  build_register_ops();
}

}  // namespace koru
