// Program control: the condition tests, Bcc, BRA, BSR, DBcc, Scc, JMP, JSR, RTS, RTR,
// RTE, TRAP, TRAPV, NOP, RESET and STOP.

#include "cpu/handler_table.h"
#include "cpu/m6a_acc.h"
#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"

namespace koru {
namespace {

// Condition codes 0-15 from the low four bits of sr (N Z V C).
inline bool condition(uint32_t cc, uint32_t sr) {
  bool c = sr & kSrC, v = sr & kSrV, z = sr & kSrZ, n = sr & kSrN;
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

// A branch to an odd target raises the address error of an instruction fetch there.
[[noreturn]] void odd_branch(uint32_t target) {
  CpuState& c = machine.cpu;
  c.fault_address = target;
  c.fault_status = (c.sr & kSrS) ? 0x1E : 0x1A;
  take_exception(kVectorAddressError);
}

inline void branch_to(uint32_t target) {
  if (target & 1) odd_branch(target);
  machine.cpu.pc = target;
}

inline void push_long(uint32_t v) {
  CpuState& c = machine.cpu;
  c.regs[15] -= 4;
  bus_write32(c.regs[15], v);
}

// ---- Bcc, BRA, BSR ----
// Record: data the 8-bit displacement (0 for the 16-bit forms), aux the condition code.

template <int Cc>
uint32_t op_bcc_short(const OpRecord& op) {
  CpuState& c = machine.cpu;
  if constexpr (Cc == 1) {  // BSR
    push_long(c.pc);
    branch_to(c.pc + static_cast<uint32_t>(op.data));
  } else if (condition(Cc, c.sr)) {
    branch_to(c.pc + static_cast<uint32_t>(op.data));
  }
  return 8;
}

template <int Cc>
uint32_t op_bcc_word(const OpRecord&) {
  CpuState& c = machine.cpu;
  uint32_t p = c.pc;
  uint32_t target = p + static_cast<uint32_t>(static_cast<int16_t>(ea::stream_word(p)));
  if constexpr (Cc == 1) {  // BSR
    push_long(p + 2);
    branch_to(target);
    return 8;
  } else {
    if (!condition(Cc, c.sr)) {
      c.pc = p + 2;
      return 10;
    }
    branch_to(target);
    return 12;
  }
}

template <std::size_t... Cc>
constexpr std::array<OpHandler, 16> short_branches(std::index_sequence<Cc...>) {
  return {&op_bcc_short<static_cast<int>(Cc)>...};
}
template <std::size_t... Cc>
constexpr std::array<OpHandler, 16> word_branches(std::index_sequence<Cc...>) {
  return {&op_bcc_word<static_cast<int>(Cc)>...};
}

void build_branches() {
  static constexpr auto kShort = short_branches(std::make_index_sequence<16>{});
  static constexpr auto kWord = word_branches(std::make_index_sequence<16>{});
  for (uint32_t op = 0x6000; op < 0x7000; ++op) {
    uint32_t cc = (op >> 8) & 15;
    uint32_t disp = op & 0xFF;
    OpRecord& r = new_ind(op, disp == 0 ? kWord[cc] : kShort[cc], disp == 0 ? 12 : 8);
    r.data = static_cast<int8_t>(disp);
    r.aux = static_cast<uint8_t>(cc);
  }
}

}  // namespace

void build_control() { build_branches(); }

}  // namespace koru
