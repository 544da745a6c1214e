// The instruction loop and the run entry: fetch and dispatch, the attention work between
// instructions (trace, watches, interrupts, STOP), the service routine's calls, the CPU
// reset.

#include "cpu/mc68_exe.h"

#include "cpu/m6a_acc.h"
#include "cpu/mc68_etc.h"
#include "cpu/mc68_ini.h"
#include "cpu/mc68_next.h"
#include "cpu/memory.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

// Each pass of the loop while the processor waits after STOP.
constexpr uint32_t kStopPassCycles = 16;

// Fetch of an odd pc: an address error of a read in program space; of a page where code
// cannot run: a bus error of a data read there.
void refetch(CpuState& c) {
  c.attention &= ~kAttnRefetch;
  uint32_t pc = c.pc;
  // IPL ROM code takes the slow start, which marks each executed address in the access
  // map; code elsewhere never reaches the ROM without a jump. So does code at a pc with
  // bits above the address lines, which the threaded tail would fetch beyond the image.
  c.attention = in_ipl_rom(pc) ? c.attention | kAttnRom : c.attention & ~kAttnRom;
  c.attention = (pc >> 24) != 0 ? c.attention | kAttnHighPc : c.attention & ~kAttnHighPc;
  if (pc & 1) {
    c.fault_address = pc;
    c.fault_status = (c.sys & kSrS) ? 0x16 : 0x12;
    take_exception(kVectorAddressError);
  }
  uintptr_t bias = machine.bus.fetch[(pc & 0xFFFFFF) >> kPageShift];
  if (bias == 0) {
    c.fault_address = pc & 0xFFFFFF;
    c.fault_status = (c.sys & kSrS) ? 0x15 : 0x11;
    take_exception(kVectorBusError);
  }
  c.fetch_base = bias;
}

// The IPL ROM's access map also marks where control arrives by a jump (bit 1), a call
// (bit 2) or a taken branch (bit 3), for the labels of the listings. ROM code always runs
// through the slow start, and a jump from elsewhere into the ROM comes through it as well
// (it must derive the fetch base again), so the mark costs nothing on the fast path: the
// instruction that has just run is decoded again here. One that ended in an exception
// did not get where it meant to.
void mark_rom_target(const CpuState& c, uint32_t pc) {
  const TraceSlot& last = *c.trace_cur;
  if (last.code == trace_code(kTraceException) || last.code == trace_code(kTraceInterrupt)) return;
  uint32_t from = last.pc & 0xFFFFFF;
  uintptr_t bias = machine.bus.fetch[from >> kPageShift];
  if (bias == 0) return;
  auto word = [bias](uint32_t a) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bias) + (a & 0xFFFFFF);
    return static_cast<uint32_t>(p[0] << 8 | p[1]);
  };
  auto reaches = [pc](uint32_t target) { return (target & 0xFFFFFF) == pc; };
  uint32_t op = word(from);
  uint8_t bit = 0;
  if ((op & 0xF000) == 0x6000) {  // BRA, BSR, Bcc
    uint32_t disp = op & 0xFF;
    uint32_t offset = disp ? static_cast<uint32_t>(static_cast<int8_t>(disp))
                           : static_cast<uint32_t>(static_cast<int16_t>(word(from + 2)));
    if (reaches(from + 2 + offset)) bit = ((op >> 8) & 15) == 1 ? 0x04 : 0x08;
  } else if ((op & 0xF0F8) == 0x50C8) {  // DBcc
    if (reaches(from + 2 + static_cast<uint32_t>(static_cast<int16_t>(word(from + 2))))) bit = 0x08;
  } else if ((op & 0xFFC0) == 0x4EC0) {  // JMP
    bit = 0x02;
  } else if ((op & 0xFFC0) == 0x4E80) {  // JSR
    bit = 0x04;
  }
  machine.rom_access_map[pc - kIplRomBase] |= bit;
}

// The slow start of an instruction: the access-watch countdown, a pending interrupt,
// the STOP wait, the opcode fetch offered to the read watch, and a new fetch_base.
// Returns false for a pass that waits after STOP (no instruction executes).
bool begin_attention(CpuState& c) {
  MemoryBus& bus = machine.bus;
  if (in_ipl_rom(c.pc)) mark_rom_target(c, c.pc);
  if (bus.watch_countdown != 0 && --bus.watch_countdown == 0) run_flags_set(kRunLeave);
  if (bus.watch_countdown == 0 && !bus.read_watch.enable) c.attention &= ~kAttnWatch;
  if (c.attention & kAttnPending) acknowledge_interrupt();
  if (c.attention & kAttnStopped) return false;
  uint32_t pc = c.pc;
  begin_instruction(c, pc);
  if (bus.read_watch.enable) watch_read(pc & 0xFFFFFF, 2, 'R');
  if (c.attention & kAttnRefetch) refetch(c);
  if (in_ipl_rom(pc)) machine.rom_access_map[pc - kIplRomBase] |= 0x01;
  return true;
}

// The trace rule after an instruction that completed with T set: the instruction that
// set T is not traced, every one after it is.
void apply_trace(CpuState& c) {
  if (c.attention & kAttnStopped) return;
  if (c.trace_phase == 0) {
    c.trace_phase = 1;
    return;
  }
  c.trace_phase = 0;
  add_cycles(machine.queue, enter_exception(kVectorTrace));
}

// Fetches the opcode at pc, counts it and runs its handler; returns the cost, or
// kAccounted when the handler went on by itself and accounted for what it ran.
[[gnu::always_inline]] inline uint32_t dispatch(CpuState& c, uint32_t pc, OpHandler* handlers, uint32_t* counts) {
  uint64_t slot = fetch_opcode(pc);
  ++counts[slot];
  c.pc = pc + 2;
  return handlers[slot](slot, c.trace_cur, c.pc);
}

// One instruction per pass. The fast path makes a single check per instruction: whether
// the cycle countdown ran out, which it does at the next event and at once when the
// attention word or run_flags is set; everything rarer (events, interrupts, new
// fetch_base, watches, STOP, trace) runs from the slow start.
void instruction_loop() {
  CpuState& c = machine.cpu;
  EventQueue& q = machine.queue;
  // Every entry derives fetch_base again: the debugger may have changed pc or sr.
  c.attention |= kAttnRefetch;
  host_flags_above_16_clear();
  if (machine.bus.read_watch.enable) c.attention |= kAttnWatch;
  sync_trace_attention(c);
  OpHandler* handlers = _tta.handler;
  uint32_t* counts = opcode_counts;
  // Opaque to the compiler from here on, so the table bases stay in registers across the
  // handler calls instead of being recomputed for every instruction.
  asm("" : "+r"(handlers), "+r"(counts));
  // An instruction abandoned for a fault comes back here: by a jump to the landing, or
  // (from a host routine that unwinds) by CpuAbort. Its cost is not counted, but the
  // exception processing takes time, so that a program caught in a loop of faults still
  // lets frames complete.
  FaultLanding landing;
  FaultLanding* outer_landing = current_fault_landing;
  current_fault_landing = &landing;
  if (sigsetjmp(landing.jump, 0) != 0) {
    current_fault_landing = &landing;
    if (executed_cycles(q) >= q.run_budget) expire();
    if (run_flags_load() != 0) goto leave;
  }
  for (;;) {
    try {
      uint32_t cost;
      goto slow_start;
    fast_start : {
      uint32_t pc = c.pc;
      begin_instruction(c, pc);
      cost = dispatch(c, pc, handlers, counts);
    }
    account:
      if (cost != kAccounted) {
        add_cycles(q, cost);
        if (executed_cycles(q) >= q.run_budget) expire();
      }
      if ((c.attention | run_flags_load()) == 0) [[likely]] {
        arm_countdown(q);
        goto fast_start;
      }
      if (c.attention & kAttnTrace) {
        apply_trace(c);
        if (executed_cycles(q) >= q.run_budget) expire();
      }
      if (run_flags_load() != 0) break;
    slow_start:
      stop_countdown(q);  // the slow start runs one instruction and comes back here
      if (begin_attention(c)) {
        cost = dispatch(c, c.pc, handlers, counts);
      } else {
        // A pass that waits after STOP executes nothing and opens no history slot.
        add_cycles(q, kStopPassCycles);
        if (executed_cycles(q) >= q.run_budget) expire();
        cost = kAccounted;
      }
      goto account;
    } catch (const CpuAbort&) {
      current_fault_landing = &landing;
      if (executed_cycles(q) >= q.run_budget) expire();
      if (run_flags_load() == 0) continue;
    }
    break;
  }
leave:
  current_fault_landing = outer_landing;
  stop_countdown(q);
  uint32_t flags = run_flags_load();
  if ((flags & (kRunStop | kRunLeave | kRunService)) == 0 && (flags & kRunRtcPoll)) {
    run_flags_clear(kRunRtcPoll);
    post_service(kServiceRtcPoll);
  }
}

}  // namespace

uint32_t leave_and_return() {
  EventQueue& q = machine.queue;
  stop_countdown(q);
  if (q.cycles_executed >= q.run_budget) expire();
  return kAccounted;
}

void cpu_reset() {
  CpuState& c = machine.cpu;
  c.store_sr(0x2700);
  c.attention = (c.attention & kAttnWatch) | kAttnRefetch;
  c.pc = bus_read32(0xFF0004);
  c.regs[15] = c.usp = c.ssp = bus_read32(0xFF0000);
  stop_countdown(machine.queue);
  machine.queue.cycles_executed = 0;
  machine.queue.run_budget = 0x7FFFFFFF;
  c.irq.pending = 0;
  c.irq.level = 0;
  c.irq.vector_offset = 0;
  c.trace_phase = 0;
}

void run_entry(uint32_t mode) {
  CpuState& c = machine.cpu;
  c.cpu_idle = 0;
  machine.continue_slice = 1;
  bool stepped = false;
  for (;;) {
    if (!services_waiting()) {
      // A step serves what its instruction posted, but runs no second instruction.
      if (stepped) break;
      instruction_loop();
      stepped = mode == 1;
      if (!services_waiting()) break;
    }
    c.cpu_idle = 1;
    uint32_t go_on = service_routine();
    c.cpu_idle = 0;
    if (go_on == 0) break;
  }
  c.cpu_idle = 1;
}

}  // namespace koru
