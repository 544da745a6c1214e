#pragma once
// Threaded execution: a handler goes straight on to the next instruction itself while
// nothing needs the loop, so that every handler ends in its own indirect jump (which the
// host predicts far better than one shared call site) and no call and return are spent
// per instruction. Control goes back to the loop when the cycle countdown runs out: an
// event is due, or the attention word, run_flags or the budget changed. The compiler
// turns the jump to the next handler into a tail call. An unoptimised or sanitised build
// cannot rely on that (a run without events would grow the stack by a frame per
// instruction), so there every handler returns to the loop.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cpu/mc68_ini.h"
#include "cpu/memory.h"
#include "machine/machine_state.h"

#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KORU_THREADED_DISPATCH 1
#else
#define KORU_THREADED_DISPATCH 0
#endif

namespace koru {

// What a handler returns when it has already accounted for its instructions (no real
// instruction costs this many cycles).
inline constexpr uint32_t kAccounted = 0xFFFFFFFF;

// The end of the fast path: a due event is expired, then control returns to the loop (a
// tail call, so the handlers need no stack frame of their own).
[[gnu::noinline]] uint32_t leave_and_return();

// The opcode word at pc in host order (see DispatchTable): the index of its handler. Code
// runs only from the host image (fetch_base is its bias, or the slow start raises the
// fault first), so the fetch addresses the image itself.
[[gnu::always_inline]] inline uint64_t fetch_opcode(uint32_t pc) {
  const uint8_t* p = koru_image + (pc & 0xFFFFFF);
  return host_order(static_cast<uint32_t>(p[0]) << 8 | p[1]);
}

// Writes the fetch entry of the instruction at pc into slot e: the pc and the code of a
// fetch (0) in one 8-byte store.
[[gnu::always_inline]] inline void open_fetch_entry(TraceSlot* e, uint64_t pc) {
  static_assert(trace_code(kTraceFetch) == 0 && offsetof(TraceSlot, code) == 4);
  std::memcpy(e, &pc, sizeof pc);
}

// Opens the next history slot for the instruction at pc (which makes it insn_pc).
[[gnu::always_inline]] inline void begin_instruction(CpuState& c, uint32_t pc) {
  next_trace_slot(c);
  open_fetch_entry(c.trace_cur, pc);
}

// The opcode word at pc for the threaded tail, from the image without masking pc: the
// fast path runs only with pc below 16 MB (a jump or branch beyond leaves it, and the IPL
// ROM at the top runs from the slow start), and the image's padding holds ILLEGAL
// opcodes, so that even code falling off the end of the ROM takes an exception there.
[[gnu::always_inline]] inline uint64_t fetch_opcode_threaded(uint64_t pc) {
  const uint8_t* p = koru_image + pc;
  return host_order(static_cast<uint32_t>(p[0]) << 8 | p[1]);
}

// Accounts for the instruction just executed, whose history slot is `slot`, and runs the
// next one at pc (a 32-bit value, which CpuState's pc holds too). Anything for the loop
// to do goes back to it (which serves it), so that no value has to survive a call here.
// A handler that never looks at CpuState's slot and pc (a branch) need not store them:
// with Stored false they are stored only when the loop takes over.
template <bool Stored = true>
[[gnu::always_inline]] inline uint32_t continue_at(uint32_t cost, TraceSlot* slot, uint64_t pc) {
  EventQueue& q = machine.queue;
  q.cpu_left -= static_cast<int32_t>(cost);
  if (q.cpu_left < 0) [[unlikely]] {
    if constexpr (!Stored) {
      machine.cpu.trace_cur = slot;
      machine.cpu.pc = static_cast<uint32_t>(pc);
    }
    return leave_and_return();
  }
  // The next slot and pc are stored into trace_cur and pc by the handler they are handed
  // to (enter_handler).
  TraceSlot* e = following_slot(slot);
  open_fetch_entry(e, pc);
  uint64_t index = fetch_opcode_threaded(pc);
  ++opcode_counts[index];
  return _tta.handler[index](index, e, pc + 2);
}

// continue_at with the slot and pc CpuState holds.
[[gnu::always_inline]] inline uint32_t continue_execution(uint32_t cost) {
  return continue_at(cost, machine.cpu.trace_cur, machine.cpu.pc);
}

// The pc a handler is handed: the caller widened a 32-bit pc. Knowing that, the compiler
// uses the register as it is wherever the handler widens pc again (the history store, the
// next fetch).
[[gnu::always_inline]] inline uint32_t handed_pc32(uint64_t handed_pc) {
  if (handed_pc > 0xFFFFFFFF) __builtin_unreachable();
  return static_cast<uint32_t>(handed_pc);
}

// The start of a registered handler: the history slot and pc it was handed become
// trace_cur and pc. The loop hands over those fields themselves; the threaded tail the
// next slot and pc, which it has opened without storing them, so that the handler has
// them in registers.
[[gnu::always_inline]] inline uint32_t enter_handler(TraceSlot* slot, uint64_t handed_pc) {
  uint32_t pc = handed_pc32(handed_pc);
  if constexpr (KORU_THREADED_DISPATCH) {
    machine.cpu.trace_cur = slot;
    machine.cpu.pc = pc;
  }
  return pc;
}

template <OpBody H>
uint32_t threaded(uint64_t index, TraceSlot* slot, uint64_t handed_pc) {
  const OpRecord& op = _tta.record[index];
  enter_handler(slot, handed_pc);
  if constexpr (KORU_THREADED_DISPATCH) {
    return continue_execution(H(op));
  } else {
    return H(op);
  }
}

}  // namespace koru
