// Program control: the condition tests, Bcc, BRA, BSR, DBcc, Scc, JMP, JSR, RTS, RTR,
// RTE, TRAP, TRAPV, NOP, RESET and STOP.

#include "cpu/em_trap.h"
#include "cpu/handler_table.h"
#include "cpu/m6a_acc.h"
#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"
#include "cpu/mc68_next.h"

namespace koru {
namespace {

// Condition codes 0-15 from N Z V C.
constexpr bool holds(uint32_t cc, uint32_t ccr) {
  bool c = ccr & kSrC, v = ccr & kSrV, z = ccr & kSrZ, n = ccr & kSrN;
  switch (cc) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
  }
}

// Bit n set when condition cc holds for the CCR value n (0-15).
constexpr uint32_t condition_mask(uint32_t cc) {
  uint32_t mask = 0;
  for (uint32_t ccr = 0; ccr < 16; ++ccr) mask |= holds(cc, ccr) ? 1u << ccr : 0;
  return mask;
}

// GE, LT, GT and LE compare N with V: one shift of their mask by the whole CCR is
// shorter. The others test one or two bits.
template <int Cc>
inline bool condition(uint32_t ccr) {
  if constexpr (Cc >= 12) {
    return (condition_mask(Cc) >> ccr) & 1;
  } else {
    return holds(Cc, ccr);
  }
}

// One entry per condition code: table[cc] = pick(std::integral_constant<int, cc>).
template <typename T, typename Pick, std::size_t... Cc>
constexpr std::array<T, 16> condition_table(Pick pick, std::index_sequence<Cc...>) {
  return {pick(std::integral_constant<int, static_cast<int>(Cc)>{})...};
}
template <typename T, typename Pick>
constexpr std::array<T, 16> by_condition(Pick pick) {
  return condition_table<T>(pick, std::make_index_sequence<16>{});
}

// A new pc at an odd address raises the address error of the instruction fetch there:
// a program-space read (function code 2 or 6), the full 32-bit target as access address.
[[noreturn]] void odd_target(uint32_t target, uint32_t spent) {
  CpuState& c = machine.cpu;
  note_fault_cycles(spent);
  c.fault_address = target;
  c.fault_status = (c.sys & kSrS) ? 0x16 : 0x12;
  take_exception(kVectorAddressError);
}

// A branch target with bits above the address lines (a displacement carried it past the
// top of the address space or below 0) is left to the loop's slow start.
inline void branch_beyond(uint32_t target) {
  if (target > 0xFFFFFF) [[unlikely]]
    raise_attention(kAttnRefetch);
}

// Branches stay in the same memory region, so fetch_base is kept.
inline void branch_to(uint32_t target, uint32_t cost) {
  if (target & 0xFF000001) [[unlikely]] {
    if (target & 1) odd_target(target, cost);
    branch_beyond(target);
  }
  machine.cpu.pc = target;
}

// JMP, JSR and the returns may leave the region: fetch_base is derived again. An even
// target below 16 MB where code can run is taken at once; the loop's slow start deals
// with the rest (the fault at an odd or unexecutable target, the IPL ROM's access map,
// a pc with its high bits set).
inline void load_pc(uint32_t target) {
  CpuState& c = machine.cpu;
  c.pc = target;
  uintptr_t bias = machine.bus.fetch[(target & 0xFFFFFF) >> kPageShift];
  if (bias != 0 && !(target & 0xFF000001) && !in_ipl_rom(target)) [[likely]] {
    c.fetch_base = bias;
    c.attention &= ~(kAttnRom | kAttnHighPc);
  } else {
    raise_attention(kAttnRefetch);
  }
}

inline void jump_to(uint32_t target, uint32_t cost) {
  if (target & 1) odd_target(target, cost);
  load_pc(target);
}

inline void push_long(uint32_t v) {
  CpuState& c = machine.cpu;
  c.regs[15] -= 4;
  ea::bus_write<4>(c.regs[15], v);
}

inline bool supervisor() { return machine.cpu.sys & kSrS; }

inline uint32_t displacement(uint32_t word) { return static_cast<uint32_t>(static_cast<int16_t>(word)); }

// The costs of the control family, by the tables beside its builders (kChipCosts,
// kFlatCosts): the branch and DBcc handlers take theirs as constants.
struct ControlCosts {
  uint8_t branch_short[2];    // Bcc.S taken, not taken
  uint8_t branch_word[2];     // Bcc.W taken, not taken
  uint8_t bra;                // BRA.S, BRA.W
  uint8_t bsr;                // BSR.S, BSR.W
  uint8_t dbcc[3];            // branch back, condition holds, counter ran out
  FormCost scc;               // Scc with the condition false
  uint8_t scc_holds;          // what Scc Dn adds when the condition holds
  uint8_t jmp[kEaModeCount];  // control modes
  uint8_t jsr[kEaModeCount];  // control modes
  uint8_t reset, nop, stop, rte, rts, trapv, rtr;
};

// ---- Bcc, BRA, BSR ----
// Record: data the 8-bit displacement (0 for the 16-bit forms). The costs of the branch
// taken (BRA's, BSR's) and not taken are the table's. Condition code 1 (F) is BSR in this
// family. BSR pushes its return address before the target's parity is seen: an odd
// target faults with the push done.

template <int Cc, const ControlCosts& C, bool Word>
constexpr uint32_t branch_taken() {
  if constexpr (Cc == 1) return C.bsr;
  if constexpr (Cc == 0) {
    if constexpr (C.bra != 0) return C.bra;
  }
  return Word ? C.branch_word[0] : C.branch_short[0];
}

// An instruction runs only from an even pc, so a short branch's target is odd exactly
// when its displacement is: the opcodes of an even one take the instance without the test.
template <bool Odd>
inline void branch_short_to(uint32_t target, uint32_t cost) {
  if constexpr (Odd) {
    branch_to(target, cost);
  } else {
    branch_beyond(target);
    machine.cpu.pc = target;
  }
}

template <int Cc, const ControlCosts& C, bool Odd>
uint32_t op_bcc_short(const OpRecord& op) {
  constexpr uint32_t kTaken = branch_taken<Cc, C, false>();
  CpuState& c = machine.cpu;
  if constexpr (Cc == 1) {
    push_long(c.pc);
    branch_short_to<Odd>(c.pc + static_cast<uint32_t>(op.data), kTaken);
  } else if (condition<Cc>(c.ccr)) {
    branch_short_to<Odd>(c.pc + static_cast<uint32_t>(op.data), kTaken);
  } else {
    return C.branch_short[1];
  }
  return kTaken;
}

// A threaded branch to a target beyond 16 MB: taken, and the rest left to the loop.
[[gnu::noinline]] uint32_t leave_beyond(TraceSlot* slot, uint32_t target, uint32_t cost) {
  machine.cpu.trace_cur = slot;
  machine.cpu.pc = target;
  raise_attention(kAttnRefetch);
  return continue_execution(cost);
}

// Bcc and BRA.S with an even displacement, registered as they are (they raise nothing).
// Nothing in them reads CpuState's slot or pc, and the next handler stores its own on
// entry: the branch stores them only when it hands over to the loop.
template <int Cc, const ControlCosts& C>
uint32_t threaded_bcc_short(uint64_t index, TraceSlot* slot, uint64_t handed_pc) {
  const OpRecord& op = _tta.record[index];
  static_assert(Cc != 1, "BSR pushes its return address and can fault");
  if constexpr (KORU_THREADED_DISPATCH) {
    uint64_t pc = handed_pc32(handed_pc);
    if (condition<Cc>(machine.cpu.ccr)) {
      // In 64 bits, a target below 0 is as far beyond 16 MB as one past the top.
      uint64_t target = pc + static_cast<uint64_t>(static_cast<int64_t>(op.data));
      constexpr uint32_t kTaken = branch_taken<Cc, C, false>();
      if (target > 0xFFFFFF) [[unlikely]]
        return leave_beyond(slot, static_cast<uint32_t>(target), kTaken);
      return continue_at<false>(kTaken, slot, target);
    }
    return continue_at<false>(C.branch_short[1], slot, pc);
  } else {
    return op_bcc_short<Cc, C, false>(op);
  }
}

template <int Cc, const ControlCosts& C>
uint32_t op_bcc_word(const OpRecord&) {
  constexpr uint32_t kTaken = branch_taken<Cc, C, true>();
  CpuState& c = machine.cpu;
  uint32_t p = c.pc;
  uint32_t target = p + displacement(ea::stream_word(p));
  if constexpr (Cc == 1) {
    push_long(p + 2);
    branch_to(target, kTaken);
  } else {
    if (!condition<Cc>(c.ccr)) {
      c.pc = p + 2;
      return C.branch_word[1];
    }
    branch_to(target, kTaken);
  }
  return kTaken;
}

// Bcc.W as threaded_bcc_short; the address error of an odd target stacks the slot and pc,
// which are stored for it.
template <int Cc, const ControlCosts& C>
uint32_t threaded_bcc_word(uint64_t index, TraceSlot* slot, uint64_t handed_pc) {
  const OpRecord& op = _tta.record[index];
  static_assert(Cc != 1, "BSR pushes its return address and can fault");
  if constexpr (KORU_THREADED_DISPATCH) {
    CpuState& c = machine.cpu;
    uint64_t pc = handed_pc32(handed_pc);
    if (condition<Cc>(c.ccr)) {
      uint64_t target = pc + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(ea::stream_word(pc))));
      constexpr uint32_t kTaken = branch_taken<Cc, C, true>();
      if (target & ~uint64_t{0xFFFFFE}) [[unlikely]] {
        if (target & 1) {
          c.trace_cur = slot;
          c.pc = static_cast<uint32_t>(pc);
          odd_target(static_cast<uint32_t>(target), kTaken);
        }
        return leave_beyond(slot, static_cast<uint32_t>(target), kTaken);
      }
      return continue_at<false>(kTaken, slot, target);
    }
    return continue_at<false>(C.branch_word[1], slot, pc + 2);
  } else {
    return op_bcc_word<Cc, C>(op);
  }
}

// ---- DBcc ----
// Record: reg the counter Dn. The costs of the branch back, of a condition that holds
// and of a counter that ran out are the table's.

template <int Cc, const ControlCosts& C>
uint32_t op_dbcc(const OpRecord& op) {
  CpuState& c = machine.cpu;
  uint32_t p = c.pc;
  if (condition<Cc>(c.ccr)) {
    c.pc = p + 2;
    return C.dbcc[1];
  }
  uint32_t& dn = c.regs[op.reg];
  uint32_t count = (dn - 1) & 0xFFFF;
  if (count == 0xFFFF) {
    dn = (dn & 0xFFFF0000) | count;
    c.pc = p + 2;
    return C.dbcc[2];
  }
  // An odd target faults before the 68000 writes the decremented count back.
  branch_to(p + displacement(ea::stream_word(p)), C.dbcc[0]);
  dn = (dn & 0xFFFF0000) | count;
  return C.dbcc[0];
}

// ---- Scc ----
// Record: ea_reg the destination register, cost, aux what a condition that holds adds
// (a data register destination on the chip).

template <int Cc, int M>
uint32_t op_scc(const OpRecord& op) {
  bool holds = condition<Cc>(machine.cpu.ccr);
  ea::write<M, 1>(op.ea_reg, holds ? 0xFF : 0x00);
  return op.cost + (holds ? op.aux : 0u);
}

// ---- JMP, JSR ----
// Record: ea_reg the EA register, cost by mode. Both test the target before anything
// else: an odd JSR target faults with nothing pushed.

template <int M>
uint32_t op_jmp(const OpRecord& op) {
  jump_to(ea::address<M>(op.ea_reg), op.cost);
  return op.cost;
}

template <int M>
uint32_t op_jsr(const OpRecord& op) {
  uint32_t target = ea::address<M>(op.ea_reg);
  if (target & 1) odd_target(target, op.cost - 8u);  // nothing pushed
  push_long(machine.cpu.pc);
  load_pc(target);
  return op.cost;
}

// ---- returns ----
// All three complete their pops (and RTR/RTE their SR load) before the new pc is tested,
// so an odd return address faults with the stack already popped and the frame holds the
// loaded status.

uint32_t op_rts(const OpRecord& op) {
  uint32_t& sp = machine.cpu.regs[15];
  uint32_t target = ea::bus_read<4>(sp);
  sp += 4;
  jump_to(target, op.cost);
  return op.cost;
}

uint32_t op_rtr(const OpRecord& op) {
  uint32_t& sp = machine.cpu.regs[15];
  uint32_t ccr = ea::bus_read<2>(sp);
  uint32_t target = ea::bus_read<4>(sp + 2);
  sp += 6;
  store_xnzvc(ccr);
  jump_to(target, op.cost);
  return op.cost;
}

uint32_t op_rte(const OpRecord& op) {
  if (!supervisor()) return privilege_violation();
  uint32_t& sp = machine.cpu.regs[15];
  uint32_t sr = ea::bus_read<2>(sp);
  uint32_t target = ea::bus_read<4>(sp + 2);
  sp += 6;
  set_sr(sr);
  jump_to(target, op.cost);
  return op.cost;
}

// ---- TRAP, TRAPV, NOP, RESET, STOP ----

// Record: data the trap number.
uint32_t op_trap(const OpRecord& op) { return trap_instruction(static_cast<uint32_t>(op.data)); }

uint32_t op_trapv(const OpRecord& op) {
  if (machine.cpu.ccr & kSrV) return enter_exception(kVectorTrapv);
  return op.cost;
}

uint32_t op_nop(const OpRecord& op) { return op.cost; }

// The RESET line is not modelled: the devices keep their state.
uint32_t op_reset(const OpRecord& op) {
  if (!supervisor()) return privilege_violation();
  return op.cost;
}

// pc is left after the immediate, so the interrupt that ends the wait stacks the address
// of the next instruction. The loop holds the wait while kAttnStopped is set.
uint32_t op_stop(const OpRecord& op) {
  if (!supervisor()) return privilege_violation();
  uint32_t sr = ea::fetch_word();
  raise_attention(kAttnStopped);
  set_sr(sr);
  return op.cost;
}

// ---- builders ----

// The cycle costs of the control family: the chip's and the flat tables of earlier
// versions (ControlCosts, above). The branch and DBcc handlers have one instance per
// table, with its costs as constants; TRAP's cost comes with its exception.
// clang-format off
constexpr ControlCosts kChipCosts = {
  .branch_short = {10, 8}, .branch_word = {10, 12}, .bra = 10, .bsr = 18,
  .dbcc = {10, 12, 14},
  .scc = {{4, 4, 4}, {8, 8, 8}, kSizedEa}, .scc_holds = 2,
  .jmp = {0, 0,  8, 0, 0, 10, 14, 10, 12, 10, 14, 0},
  .jsr = {0, 0, 16, 0, 0, 18, 22, 18, 20, 18, 22, 0},
  .reset = 132, .nop = 4, .stop = 4, .rte = 20, .rts = 16, .trapv = 4, .rtr = 20,
};
constexpr ControlCosts kFlatCosts = {
  .branch_short = {8, 8}, .branch_word = {12, 10}, .bra = 0, .bsr = 8,
  .dbcc = {10, 12, 14},
  .scc = {{4, 4, 4}, {4, 4, 4}, kSizedEa}, .scc_holds = 0,
  .jmp = {0, 0,  8, 0, 0, 10, 14, 10,  4, 12, 10, 0},
  .jsr = {0, 0, 18, 0, 0, 20, 24, 20, 22, 20, 24, 0},
  .reset = 132, .nop = 4, .stop = 4, .rte = 20, .rts = 16, .trapv = 4, .rtr = 20,
};
// clang-format on
const ControlCosts& costs() { return timed(kChipCosts, kFlatCosts); }

template <const ControlCosts& C>
void build_branches_with() {
  static constexpr auto kShort = by_condition<OpHandler>([](auto cc) -> OpHandler {
    if constexpr (cc() == 1) {
      return handler<&op_bcc_short<cc(), C, false>>();
    } else {
      return &threaded_bcc_short<cc(), C>;
    }
  });
  static constexpr auto kShortOdd =
      by_condition<OpHandler>([](auto cc) { return handler<&op_bcc_short<cc(), C, true>>(); });
  static constexpr auto kWord = by_condition<OpHandler>([](auto cc) -> OpHandler {
    if constexpr (cc() == 1) {
      return handler<&op_bcc_word<cc(), C>>();
    } else {
      return &threaded_bcc_word<cc(), C>;
    }
  });
  for (uint32_t op = 0x6000; op < 0x7000; ++op) {
    uint32_t cc = (op >> 8) & 15;
    uint32_t disp = op & 0xFF;
    new_ind(op, disp == 0 ? kWord[cc] : (disp & 1) ? kShortOdd[cc] : kShort[cc]).data = static_cast<int8_t>(disp);
  }
}

template <const ControlCosts& C>
void build_dbcc_with() {
  static constexpr auto kDbcc = by_condition<OpHandler>([](auto cc) { return handler<&op_dbcc<cc(), C>>(); });
  for (uint32_t cc = 0; cc < 16; ++cc) {
    for (uint32_t n = 0; n < 8; ++n) new_ind(0x50C8 | cc << 8 | n, kDbcc[cc]).reg = static_cast<uint8_t>(n);
  }
}

void build_branches() { chip_timing() ? build_branches_with<kChipCosts>() : build_branches_with<kFlatCosts>(); }
void build_dbcc() { chip_timing() ? build_dbcc_with<kChipCosts>() : build_dbcc_with<kFlatCosts>(); }

void build_scc() {
  static constexpr auto kScc = by_condition<ModeTable>([](auto cc) {
    return by_valid_mode<kClassDataAlterable>([](auto m) { return &op_scc<decltype(cc)::value, m()>; });
  });
  for (uint32_t cc = 0; cc < 16; ++cc) {
    register_modes(
        0x50C0 | cc << 8, kScc[cc], [](int mode) { return cost_of(costs().scc, 1, mode); }, 0,
        [](OpRecord& r, int mode) { r.aux = mode == kEaDn ? costs().scc_holds : 0; });
  }
}

void build_jumps() {
  static constexpr auto kJmp = by_valid_mode<kClassControl>([](auto m) { return &op_jmp<m()>; });
  static constexpr auto kJsr = by_valid_mode<kClassControl>([](auto m) { return &op_jsr<m()>; });
  register_modes(0x4EC0, kJmp, [](int mode) { return costs().jmp[mode]; });
  register_modes(0x4E80, kJsr, [](int mode) { return costs().jsr[mode]; });
}

void build_system() {
  for (uint32_t n = 0; n < 16; ++n) new_ind(0x4E40 | n, handler<&op_trap>()).data = static_cast<int32_t>(n);
  new_ind(0x4E70, handler<&op_reset>(), costs().reset);
  new_ind(0x4E71, handler<&op_nop>(), costs().nop);
  new_ind(0x4E72, handler<&op_stop>(), costs().stop);
  new_ind(0x4E73, handler<&op_rte>(), costs().rte);
  new_ind(0x4E75, handler<&op_rts>(), costs().rts);
  new_ind(0x4E76, handler<&op_trapv>(), costs().trapv);
  new_ind(0x4E77, handler<&op_rtr>(), costs().rtr);
}

}  // namespace

void build_control() {
  build_branches();
  build_dbcc();
  build_scc();
  build_jumps();
  build_system();
}

}  // namespace koru
