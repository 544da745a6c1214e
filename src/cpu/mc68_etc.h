#pragma once
// Exceptions and interrupts of the MC68000: frames, the status-register load, and how
// device requests become interrupts at the next instruction boundary.

#include <cstdint>

namespace koru {

// Vector offsets (vector number x 4).
enum VectorOffset : uint32_t {
  kVectorBusError = 2 * 4,
  kVectorAddressError = 3 * 4,
  kVectorIllegal = 4 * 4,
  kVectorZeroDivide = 5 * 4,
  kVectorChk = 6 * 4,
  kVectorTrapv = 7 * 4,
  kVectorPrivilege = 8 * 4,
  kVectorTrace = 9 * 4,
  kVectorLineA = 10 * 4,
  kVectorLineF = 11 * 4,
  kVectorTrap0 = 32 * 4,
};

// Thrown once an exception frame is built: the instruction loop abandons the running
// instruction and resumes at its stop check.
struct CpuAbort {};

// Builds the exception frame and enters the handler. Never returns.
[[noreturn]] void take_exception(uint32_t vector_offset);
// For bus and address errors, illegal opcodes, privilege violations and line A/F: returns
// (the failing read yielding 0) while no instruction executes (debugger accesses).
void guarded_exception(uint32_t vector_offset);
// The default record's body: illegal instruction, line A or line F, stacked at the opcode.
[[noreturn]] void illegal_instruction();
[[noreturn]] void privilege_violation();

// The only way instructions load the whole status register: switches stacks when S
// changes and lets a lowered mask take pending interrupts.
void set_sr(uint32_t value);

// Interrupt side, used by the event queue and the MFP.
void set_pending(uint32_t vector, uint32_t level);
void raise_level(uint32_t level);
void evaluate_interrupts();

// What the CPU asks of the machine around it, installed at program load by the modules
// that own it: the reset a double bus fault ends in (the whole machine's), the vector a
// device presents for its interrupt level (the DMA controller's for level 3), and the
// level-6 controller (the MFP), which chooses the requesting channel and posts it with
// set_pending, false when no channel could be raised. The request mask's bits 0-15 and
// 22 are the controller's.
using HaltReset = void (*)();
void set_halt_reset(HaltReset reset);
using VectorSource = uint32_t (*)();
void set_level_vector_source(uint32_t level, VectorSource source);
using Level6Controller = bool (*)();
void set_level6_controller(Level6Controller accept);
// The event queue's interrupt-level slots (16-23) raise their level here.
void install_cpu_interrupts();
// At an instruction boundary with `pending` set: stacks pc and sr and enters the handler.
void acknowledge_interrupt();

// The debugger's switch: stop the loop after any guarded exception.
void set_stop_on_exception(bool on);
bool stop_on_exception();

}  // namespace koru
