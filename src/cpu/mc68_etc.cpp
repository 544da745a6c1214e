// Exception processing (frames, double-fault halt), the status-register load, interrupt
// acknowledge, and the request mask that turns device requests into interrupts.

#include "cpu/mc68_etc.h"

#include <cstdio>

#include "cpu/memory.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"
#include "platform/host.h"

namespace koru {
namespace {

bool g_stop_on_exception = false;
HaltReset g_halt_reset = nullptr;
VectorSource g_level_vector[8] = {};
Level6Controller g_level6 = nullptr;

CpuState& cpu() { return machine.cpu; }

TraceEntry& current_trace_slot() { return *cpu().trace_cur; }

// A bus or address error while the frame of another is being built: the processor halts;
// the machine is reset and runs on from the reset vector.
[[noreturn]] void double_fault_halt() {
  char text[160];
  std::snprintf(text, sizeof text, "%s\n PC=%8X", "double buss haltが発生しました。\nMC68000をリセットします",
                cpu().insn_pc());
  host_dialogs().message_box(text, "MPU HALT", MessageIcon::kInformation);
  if (g_halt_reset) g_halt_reset();
  cpu().exception_in_progress = 256;
  // The halt and reset take time too: with broken vectors the machine halts again at
  // once, and frames must still complete.
  stop_countdown(machine.queue);
  machine.queue.cycles_executed = 50;
  throw CpuAbort{};
}

uint32_t interrupt_mask() { return (cpu().sys >> 8) & 7; }

uint32_t level_vector(uint32_t level) {
  if (VectorSource source = g_level_vector[level]) return source() & 0xFF;
  switch (level) {
    case 2: return 66;
    case 4: return 142;
    case 5: return 84;
    default: return 24 + level;  // autovectors for levels 1 and 7
  }
}

void post_level(uint32_t level) {
  cpu().irq.request_mask &= ~(1u << (16 + level));
  set_pending(level_vector(level), level);
}

}  // namespace

void take_exception(uint32_t vector) {
  CpuState& c = cpu();
  c.attention |= kAttnRefetch;
  // The instruction's slot stays the current one: the next instruction opens a new slot.
  current_trace_slot().kind = kTraceException;
  bool address_fault = vector < 16;
  if (address_fault && c.exception_in_progress < 16) double_fault_halt();
  c.exception_in_progress = vector;

  uint32_t old_sr = c.sr();
  if (!(old_sr & kSrS)) {
    c.usp = c.regs[15];
    c.regs[15] = c.ssp;
  }
  c.sys = static_cast<uint16_t>((c.sys | kSrS) & ~kSrT);
  c.attention &= ~kAttnTrace;
  // Exception processing runs out of line, after the handler has given up: it takes the
  // plain bus paths, which keep no handler's registers alive.
  c.regs[15] -= 4;
  bus_write32(c.regs[15], c.pc);
  c.regs[15] -= 2;
  bus_write16(c.regs[15], old_sr);

  if (address_fault) {
    // Bus and address errors add the status word, access address and instruction word.
    uint32_t ir_address = c.insn_pc() & 0xFFFFFE;
    uint32_t ir = ir_address < machine.ram_size ? bus_read16(ir_address) : 0;
    uint32_t sp = c.regs[15];
    bus_write16(sp - 2, ir);
    bus_write32(sp - 6, c.fault_address);
    bus_write16(sp - 8, (ir & 0xFFE0) | c.fault_status);
    c.regs[15] = sp - 8;
  }

  c.pc = load_be32(machine.ram + vector);
  c.sys = static_cast<uint16_t>(c.sys | kSrS);
  c.exception_in_progress = 256;
  // The MC68000's exception processing time: 50 cycles for bus and address errors, 34 for
  // the others.
  add_cycles(machine.queue, address_fault ? 50 : 34);
  throw CpuAbort{};
}

void guarded_exception(uint32_t vector) {
  if (g_stop_on_exception) run_flags_set(kRunStop | kRunLeave);
  if (cpu().cpu_idle) return;
  take_exception(vector);
}

void illegal_instruction() {
  CpuState& c = cpu();
  c.pc -= 2;
  uint32_t opcode = load_be16(reinterpret_cast<const uint8_t*>(c.fetch_base) + (c.pc & 0xFFFFFF));
  uint32_t vector = (opcode >> 12) == 0xF ? kVectorLineF : (opcode >> 12) == 0xA ? kVectorLineA : kVectorIllegal;
  guarded_exception(vector);
  throw CpuAbort{};  // dropped while idle: the instruction is abandoned anyway
}

void privilege_violation() {
  cpu().pc -= 2;
  guarded_exception(kVectorPrivilege);
  throw CpuAbort{};
}

void set_sr(uint32_t value) {
  CpuState& c = cpu();
  if (c.sys & kSrS) {
    c.ssp = c.regs[15];
  } else {
    c.usp = c.regs[15];
  }
  c.regs[15] = (value & kSrS) ? c.ssp : c.usp;
  c.store_sr(value);
  sync_trace_attention(c);
  leave_fast_path();  // T or the interrupt mask may have changed
  if (executed_cycles(machine.queue) >= machine.queue.run_budget) expire();
  evaluate_interrupts();
}

// The loop acknowledges between instructions, with no handler's registers alive: the
// plain bus paths.
void acknowledge_interrupt() {
  CpuState& c = cpu();
  uint32_t old_sr = c.sr();
  uint32_t stack = c.regs[15];
  if (!(old_sr & kSrS)) {
    c.usp = c.regs[15];
    stack = c.ssp;
  }
  c.regs[15] = stack;
  // The frame is written in supervisor mode: protected low RAM takes it.
  c.sys = static_cast<uint16_t>((c.sys & ~(kSrT | kSrMask)) | kSrS | (c.irq.level << 8));
  bus_write32(stack - 4, c.pc);
  bus_write16(stack - 6, old_sr);
  c.regs[15] = stack - 6;
  c.pc = bus_read32(c.irq.vector_offset);
  c.attention = (c.attention | kAttnRefetch) & ~(kAttnPending | kAttnStopped | kAttnTrace);
  c.irq.pending = 0;
  next_trace_slot(c);
  TraceEntry& e = current_trace_slot();
  e.pc = TraceWord{c.pc};
  e.kind = kTraceInterrupt;
  e.value = TraceWord{c.irq.level};
}

void set_stop_on_exception(bool on) { g_stop_on_exception = on; }

void set_halt_reset(HaltReset reset) { g_halt_reset = reset; }
void set_level_vector_source(uint32_t level, VectorSource source) { g_level_vector[level & 7] = source; }
void set_level6_controller(Level6Controller accept) { g_level6 = accept; }
void install_cpu_interrupts() { install_slot_action(SlotAction::kLevel, raise_level); }
bool stop_on_exception() { return g_stop_on_exception; }

void set_pending(uint32_t vector, uint32_t level) {
  IntRequest& irq = cpu().irq;
  irq.pending = 1;
  irq.vector_offset = vector * 4;
  irq.level = level;
  raise_attention(kAttnPending);
}

void raise_level(uint32_t level) {
  cpu().irq.request_mask |= 1u << (16 + level);
  machine.queue.slot[kSlotLevel0 + level] = 0;
  post_service(kServiceRepick);
  schedule(-1, 0);
  if (level == 7 || interrupt_mask() < level) evaluate_interrupts();
}

void evaluate_interrupts() {
  uint32_t& mask = cpu().irq.request_mask;
  if (mask == 0) return;
  if (mask & (1u << 23)) {  // level 7 ignores the interrupt mask
    post_level(7);
    return;
  }
  uint32_t level_mask = interrupt_mask();
  if (level_mask >= 6) return;
  if (mask & (1u << 22)) {
    bool raised = g_level6 && g_level6();
    if ((mask & 0xFFFF) == 0) mask &= ~(1u << 22);
    if (raised) return;
  }
  for (uint32_t level = 5; level >= 1; --level) {
    if (level_mask >= level) return;
    if (mask & (1u << (16 + level))) {
      post_level(level);
      return;
    }
  }
}

}  // namespace koru
