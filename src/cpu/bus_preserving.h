#pragma once
// The instruction handlers' way to the bus slow paths. A handler's fast path touches
// plain RAM only; a plain call to a slow path would make the compiler keep the handler's
// live values in callee-saved registers, which costs every execution of the handler a
// stack frame of pushes and pops. The entry points here (bus_preserving.cpp) keep every
// general register but the result instead, so the compiler holds values across them in
// any register and the handler needs no frame.
//
// An exception taken in a slow path (a bus or address error) unwinds through the entry
// point and the handler to the instruction loop. The compiler does not see the call,
// so the handlers using these must have nothing to clean up: no local with a destructor,
// no try block. The vector registers are declared clobbered, as the slow paths are
// ordinary functions. The core is built without the red zone, so the call's push cannot
// overwrite values the compiler keeps below the stack pointer.

#include <cstdint>

#include "cpu/memory.h"

namespace koru {

#if defined(__x86_64__)

#define KORU_PRESERVING_CLOBBERS                                                                                    \
  "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", \
      "xmm12", "xmm13", "xmm14", "xmm15"

// A slow path changes neither pc nor the history slot (a fault leaves by a jump to the
// loop). Storing them again after the call (the same values, on the slow path only) tells
// the compiler so: the handler goes on with the values it holds in registers.
#define KORU_PRESERVING_KEEPS(call)             \
  uint32_t kept_pc = machine.cpu.pc;            \
  TraceSlot* kept_slot = machine.cpu.trace_cur; \
  call;                                         \
  machine.cpu.pc = kept_pc;                     \
  machine.cpu.trace_cur = kept_slot

// Address in edi, value (of a write) and result (of a read) in eax.
#define KORU_PRESERVING_READ(entry)                                                                       \
  uint32_t v;                                                                                             \
  KORU_PRESERVING_KEEPS(asm volatile("call " entry : "=a"(v) : "D"(address) : KORU_PRESERVING_CLOBBERS)); \
  return v
#define KORU_PRESERVING_WRITE(entry) \
  KORU_PRESERVING_KEEPS(asm volatile("call " entry : : "D"(address), "a"(value) : KORU_PRESERVING_CLOBBERS))

struct PreservingSlowPath {
  static uint32_t read8(uint32_t address) { KORU_PRESERVING_READ("koru_preserving_read8"); }
  static uint32_t read16(uint32_t address) { KORU_PRESERVING_READ("koru_preserving_read16"); }
  static uint32_t read32(uint32_t address) { KORU_PRESERVING_READ("koru_preserving_read32"); }
  static void write8(uint32_t address, uint32_t value) { KORU_PRESERVING_WRITE("koru_preserving_write8"); }
  static void write16(uint32_t address, uint32_t value) { KORU_PRESERVING_WRITE("koru_preserving_write16"); }
  static void write32(uint32_t address, uint32_t value) { KORU_PRESERVING_WRITE("koru_preserving_write32"); }
  static uint32_t odd_read(uint32_t address) { KORU_PRESERVING_READ("koru_preserving_odd_read"); }
  static void odd_write(uint32_t address) {
    uint32_t ignored;
    KORU_PRESERVING_KEEPS(asm volatile("call koru_preserving_odd_write"
                                       : "=a"(ignored)
                                       : "D"(address)
                                       : KORU_PRESERVING_CLOBBERS));
  }
  static uint32_t odd_program_read(uint32_t address) { KORU_PRESERVING_READ("koru_preserving_odd_program_read"); }
};

#undef KORU_PRESERVING_READ
#undef KORU_PRESERVING_WRITE
#undef KORU_PRESERVING_KEEPS
#undef KORU_PRESERVING_CLOBBERS

using HandlerSlowPath = PreservingSlowPath;

#else

using HandlerSlowPath = PlainSlowPath;

#endif

}  // namespace koru
