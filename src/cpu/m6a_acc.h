#pragma once
// Effective addressing. The builder resolves each opcode's 6-bit EA field to a mode
// index once; handlers are templates over that mode and the operand size, so at run time
// an operand access is straight-line code with no decision on the mode.
//
// Side effects follow the MC68000: -(An) decrements before its access, and (An)+ on a
// byte or word read increments before its access, so a faulting read has already
// changed An; a long read through (An)+, and any write through it, increments only once
// the access succeeded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cpu/bus_preserving.h"
#include "cpu/mc68_ini.h"
#include "cpu/memory.h"
#include "machine/machine_state.h"

namespace koru {

// EA mode index, from the mode and register fields.
enum EaMode : int {
  kEaDn = 0,        // Dn
  kEaAn = 1,        // An
  kEaInd = 2,       // (An)
  kEaPostInc = 3,   // (An)+
  kEaPreDec = 4,    // -(An)
  kEaDisp = 5,      // d16(An)
  kEaIndex = 6,     // d8(An,Xn)
  kEaAbsW = 7,      // abs.W
  kEaAbsL = 8,      // abs.L
  kEaPcDisp = 9,    // d16(PC)
  kEaPcIndex = 10,  // d8(PC,Xn)
  kEaImm = 11,      // #imm
  kEaModeCount = 12,
};

// Mode index of an EA field; 12-14 (mode 7 with register 5-7) are never valid.
constexpr int ea_index(uint32_t mode, uint32_t reg) {
  return mode < 7 ? static_cast<int>(mode) : 7 + static_cast<int>(reg);
}
constexpr int ea_index(uint32_t field) { return ea_index((field >> 3) & 7, field & 7); }
// Index into regs of the register an EA field names: Dn for mode 0, An otherwise.
constexpr uint8_t ea_register(uint32_t field) {
  return static_cast<uint8_t>(((field >> 3) & 7) == 0 ? field & 7 : 8 + (field & 7));
}

// Validity classes: bit m set when mode index m is allowed.
inline constexpr uint16_t kClassData = 0x0FFD;           // 0, 2-11
inline constexpr uint16_t kClassAll = 0x0FFF;            // 0-11
inline constexpr uint16_t kClassAlterable = 0x01FF;      // 0-8
inline constexpr uint16_t kClassControl = 0x07E4;        // 2, 5-10
inline constexpr uint16_t kClassMemAlterable = 0x01FC;   // 2-8
inline constexpr uint16_t kClassDataAlterable = 0x01FD;  // 0, 2-8
constexpr bool ea_valid(uint16_t cls, int mode) { return mode >= 0 && mode < kEaModeCount && ((cls >> mode) & 1); }

// Cycle times added for an operand's mode: byte/word, and long.
inline constexpr uint8_t kEaTime[kEaModeCount] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
inline constexpr uint8_t kEaTimeLong[kEaModeCount] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};
constexpr uint8_t ea_time(int size, int mode) { return size == 4 ? kEaTimeLong[mode] : kEaTime[mode]; }

// ---- operand sizes ----

template <int S>
struct Size;
template <>
struct Size<1> {
  static constexpr uint32_t mask = 0xFF;
  static constexpr uint32_t msb = 0x80;
  static constexpr TraceKind mem_kind = kTraceMem8;
  static constexpr TraceKind reg_kind = kTraceReg8;
  static int32_t sign(uint32_t v) { return static_cast<int8_t>(v); }
};
template <>
struct Size<2> {
  static constexpr uint32_t mask = 0xFFFF;
  static constexpr uint32_t msb = 0x8000;
  static constexpr TraceKind mem_kind = kTraceMem16;
  static constexpr TraceKind reg_kind = kTraceReg16;
  static int32_t sign(uint32_t v) { return static_cast<int16_t>(v); }
};
template <>
struct Size<4> {
  static constexpr uint32_t mask = 0xFFFFFFFF;
  static constexpr uint32_t msb = 0x80000000;
  static constexpr TraceKind mem_kind = kTraceMem32;
  static constexpr TraceKind reg_kind = kTraceReg32;
  static int32_t sign(uint32_t v) { return static_cast<int32_t>(v); }
};

namespace ea {

KORU_HOT CpuState& cpu() { return machine.cpu; }

// ---- instruction stream (straight from the host image, which fetch_base addresses) ----

KORU_HOT uint32_t stream_word(uint32_t pc) { return load_be16(koru_image + (pc & 0xFFFFFF)); }
KORU_HOT uint32_t fetch_word() {
  uint32_t pc = cpu().pc;
  cpu().pc = pc + 2;
  return stream_word(pc);
}
// A long extension is read in one host access; at the very end of the address space its
// second word comes from the image's padding, which only a program running off the end
// of the IPL ROM could notice.
KORU_HOT uint32_t fetch_long() {
  uint32_t pc = cpu().pc;
  cpu().pc = pc + 4;
  uint32_t v;
  std::memcpy(&v, koru_image + (pc & 0xFFFFFF), sizeof v);
  return __builtin_bswap32(v);
}
// A byte immediate is the low byte of its extension word: the word's second byte.
KORU_HOT uint32_t fetch_byte_immediate() {
  uint32_t pc = cpu().pc;
  cpu().pc = pc + 2;
  return koru_image[(pc & 0xFFFFFF) + 1];
}
template <int S>
KORU_HOT uint32_t fetch_immediate() {
  if constexpr (S == 4) {
    return fetch_long();
  } else if constexpr (S == 2) {
    return fetch_word();
  } else {
    return fetch_byte_immediate();
  }
}

// ---- execution history ----

template <int S>
KORU_HOT void trace_memory(uint32_t address, uint32_t value) {
  TraceSlot* e = cpu().trace_cur;
  e->code = trace_code(Size<S>::mem_kind);
  *trace_operand(e) = TraceOperand{TraceWord{value}, TraceWord{address}};
}
// The first operand an instruction records finds only the fetch entry in its slot.
template <int S>
KORU_HOT void trace_first_register(uint32_t value) {
  TraceSlot* e = cpu().trace_cur;
  e->code = trace_code(Size<S>::reg_kind);
  trace_operand(e)->value = TraceWord{value};
}
// A later register operand does not replace a memory operand of the same size.
template <int S>
KORU_HOT void trace_register(uint32_t value) {
  TraceSlot* e = cpu().trace_cur;
  if (e->code != trace_code(Size<S>::mem_kind)) {
    e->code = trace_code(Size<S>::reg_kind);
    trace_operand(e)->value = TraceWord{value};
  }
}

// ---- bus by size ----
// The operand accesses of the handlers, whose slow paths keep every register.

template <int S>
KORU_HOT uint32_t bus_read(uint32_t a) {
  if constexpr (S == 1) return bus_read8<HandlerSlowPath>(a);
  if constexpr (S == 2) return bus_read16<HandlerSlowPath>(a);
  if constexpr (S == 4) return bus_read32<HandlerSlowPath>(a);
}
template <int S>
KORU_HOT uint32_t bus_read_program(uint32_t a) {
  if constexpr (S == 1) return bus_read8<HandlerSlowPath>(a);
  if constexpr (S == 2) return bus_read_program16<HandlerSlowPath>(a);
  if constexpr (S == 4) return bus_read_program32<HandlerSlowPath>(a);
}
template <int S>
KORU_HOT void bus_write(uint32_t a, uint32_t v) {
  if constexpr (S == 1) bus_write8<HandlerSlowPath>(a, v);
  if constexpr (S == 2) bus_write16<HandlerSlowPath>(a, v);
  if constexpr (S == 4) bus_write32<HandlerSlowPath>(a, v);
}

// (An)+ and -(An) step; a byte on A7 keeps the stack word-aligned. A table, so that the
// byte step costs one load instead of a compare.
inline constexpr uint8_t kByteStep[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
template <int S>
KORU_HOT uint32_t step(uint32_t reg) {
  if constexpr (S == 1) {
    return kByteStep[reg];
  } else {
    return S;
  }
}

// Index value and displacement of the brief extension word at pc, which is fetched: its
// two bytes are read apart (the register and size in the first, the displacement in the
// second), which spares putting the word together.
// The index register of each first byte, looked up: one load, where the shift and mask
// cost two instructions and a copy.
inline constexpr auto kIndexRegister = [] {
  std::array<uint8_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i >> 4);
  return t;
}();
KORU_HOT uint32_t fetch_indexed() {
  uint32_t pc = cpu().pc;
  cpu().pc = pc + 2;
  const uint8_t* p = koru_image + (pc & 0xFFFFFF);
  uint32_t high = p[0];
  uint32_t x = cpu().regs[kIndexRegister[high]];
  if (!(high & 0x08)) x = static_cast<uint32_t>(static_cast<int16_t>(x));
  return x + static_cast<uint32_t>(static_cast<int8_t>(p[1]));
}

// ---- address routines: the control modes (and (An)+/-(An) without their side effect) ----

template <int M>
KORU_HOT uint32_t address(uint32_t reg) {
  CpuState& c = cpu();
  if constexpr (M == kEaInd || M == kEaPostInc || M == kEaPreDec) {
    return c.regs[reg];
  } else if constexpr (M == kEaDisp) {
    return c.regs[reg] + static_cast<uint32_t>(static_cast<int16_t>(fetch_word()));
  } else if constexpr (M == kEaIndex) {
    return c.regs[reg] + fetch_indexed();
  } else if constexpr (M == kEaAbsW) {
    return static_cast<uint32_t>(static_cast<int16_t>(fetch_word()));
  } else if constexpr (M == kEaAbsL) {
    return fetch_long();
  } else if constexpr (M == kEaPcDisp) {
    uint32_t base = c.pc;
    return base + static_cast<uint32_t>(static_cast<int16_t>(fetch_word()));
  } else if constexpr (M == kEaPcIndex) {
    uint32_t base = c.pc;
    return base + fetch_indexed();
  } else {
    static_assert(M >= 0 && M < kEaModeCount, "no address for this mode");
    return 0;
  }
}

// ---- read ----

// Reads an operand; the value is zero-extended from the operand size.
template <int M, int S>
KORU_HOT uint32_t read(uint32_t reg) {
  CpuState& c = cpu();
  if constexpr (M == kEaDn || M == kEaAn) {
    // Every instruction reads its effective-address operand before it records anything else.
    uint32_t v = c.regs[reg] & Size<S>::mask;
    trace_first_register<S>(v);
    return v;
  } else if constexpr (M == kEaImm) {
    return fetch_immediate<S>();
  } else {
    uint32_t a;
    uint32_t v;
    if constexpr (M == kEaPostInc && S == 4) {
      // A long read increments only after both words were read.
      a = c.regs[reg];
      v = bus_read<S>(a);
      c.regs[reg] = a + 4;
    } else if constexpr (M == kEaPostInc) {
      a = c.regs[reg];
      c.regs[reg] = a + step<S>(reg);
      v = bus_read<S>(a);
    } else if constexpr (M == kEaPreDec) {
      a = c.regs[reg] - step<S>(reg);
      c.regs[reg] = a;
      v = bus_read<S>(a);
    } else if constexpr (M == kEaPcDisp) {
      a = address<M>(reg);
      trace_memory<S>(a, 0);  // recorded before the read
      return bus_read_program<S>(a);
    } else if constexpr (M == kEaPcIndex) {
      a = address<M>(reg);
      v = bus_read_program<S>(a);
    } else {
      a = address<M>(reg);
      v = bus_read<S>(a);
    }
    trace_memory<S>(a, v);
    return v;
  }
}

// ---- write ----

// Writes a Dn: the low byte, low word or whole register.
template <int S>
KORU_HOT void write_dn(uint32_t reg, uint32_t v) {
  uint32_t& r = cpu().regs[reg];
  r = (r & ~Size<S>::mask) | (v & Size<S>::mask);
  trace_register<S>(v & Size<S>::mask);
}

template <int M, int S>
KORU_HOT void write(uint32_t reg, uint32_t v) {
  CpuState& c = cpu();
  if constexpr (M == kEaDn) {
    write_dn<S>(reg, v);
  } else if constexpr (M == kEaAn) {
    // A word written to An is sign-extended.
    uint32_t full = S == 2 ? static_cast<uint32_t>(static_cast<int16_t>(v)) : v;
    c.regs[reg] = full;
    trace_register<S>(v & Size<S>::mask);
  } else if constexpr (M == kEaPostInc) {
    uint32_t a = c.regs[reg];
    trace_memory<S>(a, v & Size<S>::mask);
    bus_write<S>(a, v);
    c.regs[reg] = a + step<S>(reg);
  } else if constexpr (M == kEaPreDec) {
    uint32_t a = c.regs[reg] - step<S>(reg);
    c.regs[reg] = a;
    trace_memory<S>(a, v & Size<S>::mask);
    bus_write<S>(a, v);
  } else {
    static_assert(M != kEaPcDisp && M != kEaPcIndex && M != kEaImm, "not alterable");
    uint32_t a = address<M>(reg);
    trace_memory<S>(a, v & Size<S>::mask);
    bus_write<S>(a, v);
  }
}

// ---- read-modify-write ----

// An operand that is read, combined and written back at the same address: `op` gets the
// old value and returns the new one. The mode's side effects happen once, at the read.
// An operand in plain RAM, where nothing can fault, is read and written in place after
// one look at the page; any other page, or an odd address of a word or long, takes the
// bus's own paths (and faults).
template <int M, int S, typename Op>
KORU_HOT void modify(uint32_t reg, Op op) {
  CpuState& c = cpu();
  if constexpr (M == kEaDn) {
    // The effective address is the only operand a read-modify-write instruction records.
    uint32_t& r = c.regs[reg];
    uint32_t v = op(r & Size<S>::mask) & Size<S>::mask;
    r = (r & ~Size<S>::mask) | v;
    trace_first_register<S>(v);
  } else {
    static_assert(M >= kEaInd && M <= kEaAbsL, "not a memory alterable mode");
    uint32_t a;
    if constexpr (M == kEaPostInc) {
      a = c.regs[reg];
    } else if constexpr (M == kEaPreDec) {
      a = c.regs[reg] - step<S>(reg);
    } else {
      a = address<M>(reg);
    }
    auto step_register = [&c, reg, a] {
      if constexpr (M == kEaPostInc) c.regs[reg] = a + step<S>(reg);
      if constexpr (M == kEaPreDec) c.regs[reg] = a;
    };
    uint32_t at = a & 0xFFFFFF;
    if ((S == 1 || !(a & 1)) && machine.bus.plain_modify[at >> kPageShift]) [[likely]] {
      step_register();
      uint8_t* p = koru_image + at;
      uint32_t old = S == 1 ? *p : S == 2 ? load_be16(p) : load_be32(p);
      uint32_t r = op(old) & Size<S>::mask;
      trace_memory<S>(a, r);
      if constexpr (S == 1) {
        store_8(p, r);
      } else if constexpr (S == 2) {
        store_be16(p, r);
      } else {
        store_be32(p, r);
      }
      return;
    }
    // A long read through (An)+ steps An once it succeeded, any other step comes first.
    constexpr bool kStepAfterRead = M == kEaPostInc && S == 4;
    if constexpr (!kStepAfterRead) step_register();
    uint32_t old = bus_read<S>(a);
    if constexpr (kStepAfterRead) step_register();
    uint32_t r = op(old) & Size<S>::mask;
    trace_memory<S>(a, r);
    bus_write<S>(a, r);
  }
}

}  // namespace ea

// ---- condition codes ----
// The CCR is held in CpuState's ccr byte (N Z V C) and x byte (X, as kSrX).

// N Z V C replaced, X kept: one byte store.
KORU_HOT void store_nzvc(uint32_t nzvc) { machine.cpu.ccr = static_cast<SrByte>(nzvc); }

// Replaces the bits of `which`, some of N Z V C, by `flags`.
KORU_HOT void set_ccr_bits(uint32_t which, uint32_t flags) {
  machine.cpu.ccr = static_cast<SrByte>((machine.cpu.ccr & ~which) | flags);
}

// X N Z V C replaced, from their CCR bit positions.
KORU_HOT void store_xnzvc(uint32_t ccr) {
  machine.cpu.ccr = static_cast<SrByte>(ccr & 0x0F);
  machine.cpu.x = static_cast<SrByte>(ccr & kSrX);
}

// X N Z V C as flag_table holds them: N Z V C in the low byte, X (kFlagPairX) in the high
// byte, so that the compiler stores ccr and x with one halfword store.
inline constexpr uint32_t kFlagPairX = kSrX << 8;
KORU_HOT void store_flag_pair(uint32_t pair) {
  machine.cpu.ccr = static_cast<SrByte>(pair & 0xFF);
  machine.cpu.x = static_cast<SrByte>(pair >> 8);
}

// X N Z V C in their CCR bit positions.
KORU_HOT uint32_t ccr_with_x() { return static_cast<uint32_t>(machine.cpu.x) | machine.cpu.ccr; }

// X as 0 or 1, for the instructions that take it in.
KORU_HOT uint32_t x_bit() { return machine.cpu.x >> 4; }

template <int S>
KORU_HOT uint32_t flags_nz(uint32_t r) {
  uint32_t f = (r & Size<S>::msb) ? kSrN : 0;
  return f | ((r & Size<S>::mask) == 0 ? kSrZ : 0);
}

// ---- the host's own flags ----
// ADD, SUB and CMP take their flags from the host's arithmetic: on x86-64 the operation
// runs in the operand size and PUSHF gives the host flags word (carry bit 0, zero bit 6,
// sign bit 7, overflow bit 11), which flag_table turns into X N Z V C. Other hosts compute
// the same word. MOVE, TST and the logic group take N and Z from the host's TEST.

#if defined(__x86_64__)
// The host flags word comes from PUSHF; the core is built without the red zone, so the
// push cannot overwrite a value the compiler keeps below the stack pointer.
template <int S, bool Sub>
[[gnu::always_inline]] inline uint32_t host_arith(uint32_t d, uint32_t s, uint64_t& flags_word) {
  uint64_t flags;
  if constexpr (S == 1) {
    if constexpr (Sub) {
      asm("subb %b2, %b0\n\tpushfq\n\tpopq %1" : "+q"(d), "=r"(flags) : "q"(s) : "cc");
    } else {
      asm("addb %b2, %b0\n\tpushfq\n\tpopq %1" : "+q"(d), "=r"(flags) : "q"(s) : "cc");
    }
  } else if constexpr (S == 2) {
    if constexpr (Sub) {
      asm("subw %w2, %w0\n\tpushfq\n\tpopq %1" : "+r"(d), "=r"(flags) : "r"(s) : "cc");
    } else {
      asm("addw %w2, %w0\n\tpushfq\n\tpopq %1" : "+r"(d), "=r"(flags) : "r"(s) : "cc");
    }
  } else {
    if constexpr (Sub) {
      asm("subl %2, %0\n\tpushfq\n\tpopq %1" : "+r"(d), "=r"(flags) : "r"(s) : "cc");
    } else {
      asm("addl %2, %0\n\tpushfq\n\tpopq %1" : "+r"(d), "=r"(flags) : "r"(s) : "cc");
    }
  }
  flags_word = flags;  // bits 16 and up are clear: flag_table
  return d & Size<S>::mask;
}

// N and Z of each byte value.
inline constexpr auto kByteNz = [] {
  std::array<uint8_t, 256> t{};
  for (uint32_t v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>((v & 0x80 ? kSrN : 0) | (v == 0 ? kSrZ : 0));
  return t;
}();

// N and Z of r in the operand size from the host's TEST: LAHF puts sign and zero in bits
// 15 and 14, which become N (bit 3) and Z (bit 2). A byte's come from a table.
template <int S>
[[gnu::always_inline]] inline uint32_t host_nz(uint32_t r) {
  if constexpr (S == 1) {
    return kByteNz[r & 0xFF];  // one load, which ties no value to eax
  } else {
    uint32_t flags;
    if constexpr (S == 2) {
      asm("testw %w1, %w1\n\tlahf" : "=a"(flags) : "r"(r) : "cc");
    } else {
      asm("testl %1, %1\n\tlahf" : "=a"(flags) : "r"(r) : "cc");
    }
    return (flags >> 12) & (kSrN | kSrZ);
  }
}
#else
template <int S, bool Sub>
KORU_HOT uint32_t host_arith(uint32_t d, uint32_t s, uint64_t& flags_word) {
  constexpr uint32_t msb = Size<S>::msb;
  uint32_t r = (Sub ? d - s : d + s) & Size<S>::mask;
  bool carry = Sub ? (((s & ~d) | (r & ~d) | (s & r)) & msb) : (((s & d) | (~r & (s | d))) & msb);
  bool overflow = Sub ? (((s ^ d) & (r ^ d)) & msb) : (((s ^ r) & (d ^ r)) & msb);
  flags_word = (carry ? 0x001u : 0) | (r == 0 ? 0x040u : 0) | ((r & msb) ? 0x080u : 0) | (overflow ? 0x800u : 0);
  return r;
}

template <int S>
KORU_HOT uint32_t host_nz(uint32_t r) {
  return flags_nz<S>(r);
}
#endif

// ccr and x are adjacent, so that the two stores of a flag pair merge into one. They are
// stored as the fields, not copied as bytes: a byte copy could alias anything, and the
// compiler would then reload the trace entry it has just written.
static_assert(offsetof(CpuState, x) == offsetof(CpuState, ccr) + 1);

// X N Z V C from a host flags word.
KORU_HOT void store_host_xnzvc(uint64_t word) { store_flag_pair(flag_table[word]); }
// N Z V C from a host flags word, X kept.
KORU_HOT void store_host_nzvc(uint64_t word) { machine.cpu.ccr = static_cast<SrByte>(flag_table[word] & 0xFF); }

// N and Z from the result, V and C clear, X kept: MOVE, the logic group, TST ...
template <int S>
KORU_HOT void set_logic_flags(uint32_t r) {
  store_nzvc(host_nz<S>(r));
}

// d + s and d - s in the operand size, setting X N Z V C.
template <int S, bool Sub>
[[gnu::always_inline]] inline uint32_t arith_with_flags(uint32_t d, uint32_t s) {
  uint64_t word;
  uint32_t r = host_arith<S, Sub>(d, s, word);
  store_host_xnzvc(word);
  return r;
}
// d - s for the flags only: N Z V C set, X kept.
template <int S>
[[gnu::always_inline]] inline void compare_with_flags(uint32_t d, uint32_t s) {
  uint64_t word;
  host_arith<S, true>(d, s, word);
  store_host_nzvc(word);
}

// d + s in the operand size: result, and the flags X N Z V C (X = C).
template <int S>
KORU_HOT uint32_t add_flags(uint32_t d, uint32_t s, uint32_t r) {
  constexpr uint32_t msb = Size<S>::msb;
  uint32_t f = flags_nz<S>(r);
  if (((s ^ r) & (d ^ r)) & msb) f |= kSrV;
  if (((s & d) | (~r & (s | d))) & msb) f |= kSrC | kSrX;
  return f;
}

// d - s in the operand size: flags X N Z V C (X = C = borrow).
template <int S>
KORU_HOT uint32_t sub_flags(uint32_t d, uint32_t s, uint32_t r) {
  constexpr uint32_t msb = Size<S>::msb;
  uint32_t f = flags_nz<S>(r);
  if (((s ^ d) & (r ^ d)) & msb) f |= kSrV;
  if (((s & ~d) | (r & ~d) | (s & r)) & msb) f |= kSrC | kSrX;
  return f;
}

}  // namespace koru
