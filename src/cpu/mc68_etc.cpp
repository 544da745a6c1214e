// Exception processing (frames, double-fault halt), the status-register load, interrupt
// acknowledge, and the request mask that turns device requests into interrupts.

#include "cpu/mc68_etc.h"

#include <cstdio>

#include "cpu/mc68_ini.h"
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

// The cycles of exception processing: bus and address errors, the other exceptions, and
// an interrupt's acknowledge and frame (which the flat tables of earlier versions do not
// charge).
struct ExceptionCosts {
  uint8_t fault;
  uint8_t other;
  uint8_t interrupt;
};
constexpr ExceptionCosts kChipCosts = {50, 34, 44};
constexpr ExceptionCosts kFlatCosts = {50, 34, 0};
const ExceptionCosts& costs() { return chip_timing() ? kChipCosts : kFlatCosts; }

constexpr uint32_t kSpentUnknown = 0xFFFFFFFF;
uint32_t g_fault_spent = kSpentUnknown;

// Mode indices of an EA field (as m6a_acc.h numbers them: 4 -(An), 6 d8(An,Xn), 8 abs.L,
// 10 d8(PC,Xn)).
constexpr uint32_t mode_index(uint32_t mode, uint32_t reg) { return mode < 7 ? mode : 7 + reg; }
constexpr bool indexed_or_predec(uint32_t m) { return m == 4 || m == 6 || m == 10; }

// The chip's time in the instruction before its address error: the opcode's and each
// extension word's fetch, the address calculation of the faulting operand (2 more for
// -(An) and the indexed modes), the operand reads done before it and the faulting
// access's own start.
uint32_t spent_before_fault(const CpuState& c, uint32_t opcode) {
  if (g_fault_spent != kSpentUnknown) return g_fault_spent;
  uint32_t extension = c.pc - c.insn_pc() - 2;
  if (extension > 10) return 0;  // the fetch of the instruction itself
  uint32_t spent = 8 + 2 * extension;
  uint32_t src = mode_index((opcode >> 3) & 7, opcode & 7);
  uint32_t line = opcode >> 12;
  uint32_t size = (opcode >> 6) & 3;
  bool write = !(c.fault_status & 0x10);
  if (line >= 1 && line <= 3 && write) {
    // MOVE's destination, written after the source was read: after a memory source its
    // last abs.L word is fetched after the fault; -(An) costs 4 there.
    uint32_t dst = mode_index((opcode >> 6) & 7, (opcode >> 9) & 7);
    bool memory_source = src >= 2 && src <= 10;
    if (dst == 8 && memory_source) spent -= 4;
    if (memory_source) spent += line == 2 ? 8 : 4;
    if (indexed_or_predec(src)) spent += 2;
    if (dst == 6) spent += 2;
    if (dst == 4) spent += 4;
    return spent;
  }
  uint32_t pair = opcode & 0xF138;
  if ((pair == 0xD108 || pair == 0x9108 || pair == 0xB108) && size != 3) {
    // ADDX, SUBX -(Ay),-(Ax) and CMPM (Ay)+,(Ax)+: the destination faults after the
    // source was read, which leaves Ay even.
    if (pair != 0xB108) spent += 2;
    if (!(c.regs[8 + (opcode & 7)] & 1)) spent += size == 2 ? 8 : 4;
    return spent;
  }
  if ((opcode & 0xFB80) == 0x4880 && src == 4) return spent;  // MOVEM to -(An): nothing more
  return spent + (indexed_or_predec(src) ? 2 : 0);
}

TraceSlot& current_trace_slot() { return *cpu().trace_cur; }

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
  abandon_instruction();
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

FaultLanding* current_fault_landing = nullptr;

void abandon_instruction() {
  if (FaultLanding* landing = current_fault_landing) siglongjmp(landing->jump, 1);
  throw CpuAbort{};
}

UnwoundFaults::UnwoundFaults() : saved_(current_fault_landing) { current_fault_landing = nullptr; }
UnwoundFaults::~UnwoundFaults() { current_fault_landing = static_cast<FaultLanding*>(saved_); }

uint32_t enter_exception(uint32_t vector) {
  CpuState& c = cpu();
  raise_attention(kAttnRefetch);
  // The instruction's slot stays the current one: the next instruction opens a new slot.
  current_trace_slot().code = trace_code(kTraceException);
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
  // The frame is built with the plain bus paths: an instruction handler that takes an
  // exception returns at once, so no register of its own is alive here.
  c.regs[15] -= 4;
  bus_write32(c.regs[15], c.pc);
  c.regs[15] -= 2;
  bus_write16(c.regs[15], old_sr);

  uint32_t cost = address_fault ? costs().fault : costs().other;
  if (address_fault) {
    // Bus and address errors add the status word, access address and instruction word.
    uint32_t ir_address = c.insn_pc() & 0xFFFFFE;
    uint32_t ir = ir_address < machine.ram_size ? bus_read16(ir_address) : 0;
    // A bus error is taken as the chip takes an address error at the same access (the
    // X68000's bus timeout ends the cycle).
    if (chip_timing()) {
      // The opcode as the instruction ran it (a fault outside an instruction has no code).
      const uint8_t* code = reinterpret_cast<const uint8_t*>(c.fetch_base);
      cost += spent_before_fault(c, code ? load_be16(code + (c.insn_pc() & 0xFFFFFE)) : ir);
    }
    uint32_t sp = c.regs[15];
    bus_write16(sp - 2, ir);
    bus_write32(sp - 6, c.fault_address);
    bus_write16(sp - 8, (ir & 0xFFE0) | c.fault_status);
    c.regs[15] = sp - 8;
  }

  c.pc = load_be32(machine.ram + vector);
  c.sys = static_cast<uint16_t>(c.sys | kSrS);
  c.exception_in_progress = 256;
  g_fault_spent = kSpentUnknown;
  return cost;
}

void note_fault_cycles(uint32_t spent) { g_fault_spent = spent; }

void take_exception(uint32_t vector) {
  add_cycles(machine.queue, enter_exception(vector));
  abandon_instruction();
}

void guarded_exception(uint32_t vector) {
  if (g_stop_on_exception) run_flags_set(kRunStop | kRunLeave);
  if (cpu().cpu_idle) return;
  take_exception(vector);
}

namespace {
// An exception stacked at the opcode (pc is back on it), entered as an ordinary return.
// While no instruction executes (a debugger's access) it is dropped; the instruction, if
// any, is abandoned all the same.
uint32_t exception_at_opcode(uint32_t vector) {
  if (g_stop_on_exception) run_flags_set(kRunStop | kRunLeave);
  if (cpu().cpu_idle) abandon_instruction();
  return enter_exception(vector);
}
}  // namespace

uint32_t illegal_instruction() {
  CpuState& c = cpu();
  c.pc -= 2;
  uint32_t opcode = load_be16(reinterpret_cast<const uint8_t*>(c.fetch_base) + (c.pc & 0xFFFFFF));
  uint32_t vector = (opcode >> 12) == 0xF ? kVectorLineF : (opcode >> 12) == 0xA ? kVectorLineA : kVectorIllegal;
  return exception_at_opcode(vector);
}

uint32_t privilege_violation() {
  cpu().pc -= 2;
  return exception_at_opcode(kVectorPrivilege);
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
  record_trace(c, kTraceInterrupt, c.pc, c.irq.level, 0);
  add_cycles(machine.queue, costs().interrupt);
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
