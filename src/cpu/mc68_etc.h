#pragma once
// Exceptions and interrupts of the MC68000: frames, the status-register load, and how
// device requests become interrupts at the next instruction boundary.

#include <setjmp.h>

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

// Thrown when an instruction is abandoned outside the instruction loop (a test or a
// host routine that runs an access as an instruction would): inside the loop the
// abandoned instruction returns to the loop's landing without unwinding (abandon_instruction).
struct CpuAbort {};

// Builds the exception frame and enters the handler: pc is the vector's, fetch_base is
// derived again before the next instruction. Returns the cycles of the exception
// processing, which the instruction that took it returns as its cost: TRAP, TRAPV, CHK,
// illegal and unassigned opcodes, line A and F, privilege violations and divide by zero
// are ordinary returns of their handlers.
uint32_t enter_exception(uint32_t vector_offset);
// Faults inside an instruction (bus and address errors and the like): enter_exception,
// its cycles counted, then the instruction is abandoned (abandon_instruction). Never
// returns.
[[noreturn]] void take_exception(uint32_t vector_offset);
// An instruction that knows what it spent before an address error (a jump to an odd
// target: the whole of its cost) says so before taking it; otherwise the chip's time up
// to the fault is derived from the opcode and the extension words already read.
void note_fault_cycles(uint32_t spent);
// Leaves the running instruction for the loop. Inside the instruction loop this is a
// jump to the loop's landing (no unwinding, no allocation: what lies between, the
// handlers and the bus paths, holds nothing to clean up); elsewhere, or inside a
// routine that asked for unwinding (UnwoundFaults), it throws CpuAbort.
[[noreturn]] void abandon_instruction();
// For bus and address errors and privilege violations of a protected page: returns (the
// failing read yielding 0) while no instruction executes (debugger accesses).
void guarded_exception(uint32_t vector_offset);
// The default record's body: illegal instruction, line A or line F, stacked at the
// opcode. Returns the exception's cycles.
uint32_t illegal_instruction();
// A privileged instruction in user mode, stacked at the opcode. Returns the exception's
// cycles.
uint32_t privilege_violation();

// A host routine that holds owning locals (buffers, files) across emulated bus accesses
// makes one of these for as long as it runs: a fault there unwinds by throwing instead
// of jumping to the loop's landing.
class UnwoundFaults {
 public:
  UnwoundFaults();
  ~UnwoundFaults();
  UnwoundFaults(const UnwoundFaults&) = delete;
  UnwoundFaults& operator=(const UnwoundFaults&) = delete;

 private:
  void* saved_;
};

// The instruction loop's landing for abandoned instructions (mc68_exe.cpp): while the
// loop runs, the current landing is its own.
struct FaultLanding {
  sigjmp_buf jump;
};
extern FaultLanding* current_fault_landing;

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
