#pragma once
// MC68000 register file, interrupt request record and execution history.

#include <cstdint>

namespace koru {

// Status register bits.
inline constexpr uint32_t kSrC = 0x0001;
inline constexpr uint32_t kSrV = 0x0002;
inline constexpr uint32_t kSrZ = 0x0004;
inline constexpr uint32_t kSrN = 0x0008;
inline constexpr uint32_t kSrX = 0x0010;
inline constexpr uint32_t kSrMask = 0x0700;
inline constexpr uint32_t kSrS = 0x2000;
inline constexpr uint32_t kSrT = 0x8000;
// Only these bits exist on the MC68000; the others always read 0.
inline constexpr uint32_t kSrImplemented = 0xA71F;
inline constexpr uint32_t kCcrImplemented = 0x001F;

struct IntRequest {
  uint32_t pending;        // an interrupt has been chosen; acknowledged before the next instruction
  uint32_t level;          // 0-7
  uint32_t vector_offset;  // vector number x 4
  // Bits 0-15 MFP channels, bit 16+L interrupt level L; bit 22 is also the MFP's request.
  uint32_t request_mask;
};

enum TraceKind : uint8_t {
  kTraceFetch = 1,
  kTraceMem8 = 3,
  kTraceMem16 = 5,
  kTraceMem32 = 7,
  kTraceReg8 = 9,
  kTraceReg16 = 11,
  kTraceReg32 = 13,
  kTraceException = 15,
  kTraceInterrupt = 17,
  kTraceHostCall = 19,
};

// A word of the history. Its own type, like the kind, so that writing an entry does not
// make the compiler assume that pc, the registers or anything else changed: those stay
// in host registers across the write.
enum TraceWord : uint32_t {};

struct TraceEntry {
  TraceWord pc;
  TraceKind kind;
  uint8_t unused[3];
  TraceWord value;
  TraceWord address;
};

inline constexpr uint32_t kTraceRingSize = 8192;
inline constexpr uint32_t kTraceRingMask = kTraceRingSize - 1;
inline constexpr uintptr_t kTraceRingBytes = kTraceRingSize * sizeof(TraceEntry);

// Reasons for the instruction loop to leave its fast path before the next instruction.
enum Attention : uint32_t {
  kAttnRefetch = 1u << 0,  // derive fetch_base again before the next opcode fetch
  kAttnPending = 1u << 1,  // IntRequest.pending is set
  kAttnWatch = 1u << 2,    // an access-watch countdown runs, or the read watch is on
  kAttnStopped = 1u << 3,  // waiting after STOP
  kAttnTrace = 1u << 4,    // T is set in sr: the trace rule applies after each instruction
  kAttnRom = 1u << 5,      // code runs from the IPL ROM: each instruction marks the access map
};

// A byte of the status register. It is an enumeration, not a plain byte, for the same
// reason as TraceKind: a flag store must not make the compiler assume that any other
// memory changed.
enum SrByte : uint8_t {};

struct CpuState {
  uint32_t regs[16];  // D0-D7 then A0-A7; A7 is the stack pointer of the current mode
  uint32_t pc;
  uint32_t usp;  // valid while S is set
  uint32_t ssp;  // valid while S is clear
  // The status register is kept in three parts, each in its SR bit positions, so that an
  // instruction setting N Z V C needs one byte store and one setting X as well one
  // halfword store over ccr and x together.
  SrByte ccr;            // N Z V C; bits 4-7 always 0
  SrByte x;              // kSrX when X is set, else 0
  uint16_t sys;          // T, S and the interrupt mask (bits of 0xA700)
  uintptr_t fetch_base;  // opcode word at pc is at fetch_base + (pc & 0xFFFFFF)
  uint32_t attention;    // Attention bits; kAttnRefetch is the refetch flag
  uint32_t fault_address;
  uint32_t fault_status;
  IntRequest irq;
  uint32_t exception_in_progress;  // vector offset of the frame being built, 256 when none
  uint32_t trace_phase;
  uint8_t cpu_idle;  // 1 while no instruction executes

  TraceEntry* trace_cur;  // the most recent history entry: the running instruction's slot
  // At a multiple of twice its size, so that stepping past the last slot back to the first
  // only clears an address bit.
  alignas(2 * kTraceRingBytes) TraceEntry trace_ring[kTraceRingSize];

  // The slot of the most recent entry, 0-8191.
  uint32_t trace_index() const { return static_cast<uint32_t>(trace_cur - trace_ring); }
  // Address of the instruction being executed: its history slot holds it, written when the
  // instruction began.
  uint32_t insn_pc() const { return trace_cur->pc; }

  uint32_t sr() const { return static_cast<uint32_t>(sys) | x | ccr; }
  void store_sr(uint32_t v) {
    v &= kSrImplemented;
    ccr = static_cast<SrByte>(v & 0x0F);
    x = static_cast<SrByte>(v & kSrX);
    sys = static_cast<uint16_t>(v & 0xFF00);
  }
};

// Moves the history on to the next slot.
[[gnu::always_inline]] inline void next_trace_slot(CpuState& c) {
  uintptr_t next = reinterpret_cast<uintptr_t>(c.trace_cur + 1) & ~kTraceRingBytes;
  c.trace_cur = reinterpret_cast<TraceEntry*>(next);
}

// Keeps the attention word's trace bit in step with T after the SR was loaded.
inline void sync_trace_attention(CpuState& c) {
  c.attention = (c.attention & ~kAttnTrace) | ((c.sys & kSrT) ? kAttnTrace : 0u);
}

}  // namespace koru
