#pragma once
// MC68000 register file, interrupt request record and execution history.

#include <cstddef>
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

// How the ring holds a kind: one less, so that an instruction's fetch entry (its pc and a
// code of 0) is written by one 8-byte store. A slot never written holds 0xFF (kind 0).
enum TraceCode : uint8_t {};
constexpr TraceCode trace_code(TraceKind k) { return static_cast<TraceCode>(static_cast<uint8_t>(k - 1)); }
constexpr TraceKind trace_kind(TraceCode c) { return static_cast<TraceKind>(static_cast<uint8_t>(c + 1)); }
inline constexpr TraceCode kTraceCodeUnwritten = trace_code(static_cast<TraceKind>(0));

// A slot of the history ring: the instruction's pc and what the entry records. The
// operand (value and address) of each slot lies in a second ring right after the first,
// one ring length on, so that the instruction's fetch writes 8 bytes and a slot's
// operand is found at a fixed distance from it.
struct TraceSlot {
  TraceWord pc;
  TraceCode code;
  uint8_t unused[3];
};
struct TraceOperand {
  TraceWord value;
  TraceWord address;
};

// A history entry as its readers see it.
struct TraceEntry {
  uint32_t pc;
  TraceKind kind;
  uint32_t value;
  uint32_t address;
};

inline constexpr uint32_t kTraceRingSize = 8192;
inline constexpr uint32_t kTraceRingMask = kTraceRingSize - 1;
inline constexpr uintptr_t kTraceRingBytes = kTraceRingSize * sizeof(TraceSlot);
static_assert(sizeof(TraceSlot) == 8 && sizeof(TraceOperand) == 8 && kTraceRingBytes == 0x10000,
              "the step to the next slot is a 16-bit add within the ring");

// The operand of a history slot.
inline TraceOperand* trace_operand(TraceSlot* s) {
  return reinterpret_cast<TraceOperand*>(reinterpret_cast<uintptr_t>(s) + kTraceRingBytes);
}

// The slot after s: the ring is 64 KB at a multiple of its size, so the step is an add
// to the address's low 16 bits, which wraps from the last slot to the first.
[[gnu::always_inline]] inline TraceSlot* following_slot(TraceSlot* s) {
#if defined(__x86_64__)
  asm("addw %1, %w0" : "+r"(s) : "i"(sizeof(TraceSlot)) : "cc");
  return s;
#else
  uintptr_t p = reinterpret_cast<uintptr_t>(s);
  p = (p & ~(kTraceRingBytes - 1)) | ((p + sizeof(TraceSlot)) & (kTraceRingBytes - 1));
  return reinterpret_cast<TraceSlot*>(p);
#endif
}

// Reasons for the instruction loop to leave its fast path before the next instruction.
enum Attention : uint32_t {
  kAttnRefetch = 1u << 0,  // derive fetch_base again before the next opcode fetch
  kAttnPending = 1u << 1,  // IntRequest.pending is set
  kAttnWatch = 1u << 2,    // an access-watch countdown runs, or the read watch is on
  kAttnStopped = 1u << 3,  // waiting after STOP
  kAttnTrace = 1u << 4,    // T is set in sr: the trace rule applies after each instruction
  kAttnRom = 1u << 5,      // code runs from the IPL ROM: each instruction marks the access map
  kAttnHighPc = 1u << 6,   // pc has bits set above the 24 address lines (the fast path's tail
                           // fetches from the image at pc unmasked)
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

  TraceSlot* trace_cur;  // the most recent history entry: the running instruction's slot
  alignas(kTraceRingBytes) TraceSlot trace_ring[kTraceRingSize];
  TraceOperand trace_operands[kTraceRingSize];  // trace_operand(&trace_ring[i])

  // The slot of the most recent entry, 0-8191.
  uint32_t trace_index() const { return static_cast<uint32_t>(trace_cur - trace_ring); }
  // The entry in slot i (0-8191).
  TraceEntry history(uint32_t i) const {
    const TraceSlot& s = trace_ring[i & kTraceRingMask];
    const TraceOperand& o = trace_operands[i & kTraceRingMask];
    return TraceEntry{s.pc, trace_kind(s.code), o.value, o.address};
  }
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

static_assert(offsetof(CpuState, trace_operands) == offsetof(CpuState, trace_ring) + kTraceRingBytes);

// Moves the history on to the next slot.
[[gnu::always_inline]] inline void next_trace_slot(CpuState& c) { c.trace_cur = following_slot(c.trace_cur); }

// Opens the next history slot for an entry of `kind` at pc, with its operand.
inline void record_trace(CpuState& c, TraceKind kind, uint32_t pc, uint32_t value, uint32_t address) {
  next_trace_slot(c);
  c.trace_cur->pc = TraceWord{pc};
  c.trace_cur->code = trace_code(kind);
  *trace_operand(c.trace_cur) = TraceOperand{TraceWord{value}, TraceWord{address}};
}

// Keeps the attention word's trace bit in step with T after the SR was loaded.
inline void sync_trace_attention(CpuState& c) {
  c.attention = (c.attention & ~kAttnTrace) | ((c.sys & kSrT) ? kAttnTrace : 0u);
}

}  // namespace koru
