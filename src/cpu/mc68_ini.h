#pragma once
// The dispatch table: every one of the 65536 opcode words has its own pre-decoded
// record, built once when the program is loaded, so that the instruction loop never
// decodes.

#include <cstdint>
#include <string>

namespace koru {

struct OpRecord;
struct TraceSlot;

// Executes the instruction whose opcode word was just fetched (pc points past it) and
// returns its cost in clock cycles. An instruction that takes an exception returns the
// exception's cycles; one abandoned for a fault in the middle (a bus or address error)
// does not return (abandon_instruction). The instruction families write these bodies;
// the table holds them as OpHandler (handler_table.h).
using OpBody = uint32_t (*)(const OpRecord& op);
// A registered handler: an instruction body with what runs around it. `index` is the
// opcode's index into the dispatch table (host order), by which the handler finds its
// record: the fields are read straight from the table with the index scaled, which spares
// the caller forming the record's address. `slot` is the instruction's history slot and
// `handed_pc` the address past its opcode word (a 32-bit value, widened by the caller), which CpuState's trace_cur and
// pc also give: handed over in host registers, so that the threaded tail and the handler need not load them again.
using OpHandler = uint32_t (*)(uint64_t index, TraceSlot* slot, uint64_t handed_pc);

// Writes the instruction's text (mnemonic and operands) and returns the address of the
// following instruction.
struct DisasmText;
using DisasmRoutine = uint32_t (*)(DisasmText& out, uint32_t address, uint32_t opcode);

// A record field the compiler keeps apart from all other memory: a plain byte may alias
// any store, which would make every handler reload its operands after each register or
// flag write.
template <typename T>
struct RecordField {
  enum class Value : T {};
  Value value;
  constexpr RecordField& operator=(T v) {
    value = static_cast<Value>(v);
    return *this;
  }
  constexpr operator T() const { return static_cast<T>(value); }
};

// The operands a handler needs, decoded from the opcode by the builder. What each field
// holds is fixed per handler (see the family that registers it). Eight bytes, so that the
// loop finds an opcode's record with one scaled index.
struct OpRecord {
  RecordField<int32_t> data;    // immediate data of the opcode word: quick data, displacement ...
  RecordField<uint8_t> ea_reg;  // index into regs of the effective-address register (D0-D7 0-7, A0-A7 8-15)
  RecordField<uint8_t> reg;     // index into regs of the other register field
  RecordField<uint8_t> cost;    // the flat cost in cycles
  RecordField<uint8_t> aux;     // per handler: a second cost, a condition code, precomputed flags
};
static_assert(sizeof(OpRecord) == 8);

// The dispatch table: each opcode's handler, its operands and the routine that
// disassembles it. The instruction loop finds an opcode's handler, record and count by
// the opcode word as the host reads it from the big-endian image, with its bytes swapped:
// that saves swapping every opcode fetched. Everything else indexes these three tables
// through host_order(opcode); disasm is indexed by the opcode itself. build_dispatch
// leaves disasm empty: the debugger fills it when it is attached (attach_debugger).
struct DispatchTable {
  OpHandler handler[65536];
  OpRecord record[65536];
  DisasmRoutine disasm[65536];
};
extern DispatchTable _tta;
extern uint32_t opcode_counts[65536];

constexpr uint32_t host_order(uint32_t opcode) { return (opcode & 0xFF) << 8 | (opcode >> 8 & 0xFF); }
inline uint32_t& opcode_count(uint32_t opcode) { return opcode_counts[host_order(opcode)]; }

// Host flags word (carry bit 0, zero bit 6, sign bit 7, overflow bit 11) to 68000 bits,
// as CpuState's ccr and x bytes: N Z V C in the low byte, and X (kSrX when carry is set)
// in the high byte, so that one halfword store sets X N Z V C. Indexed by all 16 bits of
// the word PUSHF gives, so that the handlers need not mask it (the instruction loop keeps
// the bits above them clear: host_flags_above_16_clear).
extern uint16_t flag_table[65536];

// Clears the host's alignment-check and CPUID flags, the only ones above bit 15 that user
// code can set, so that the flags word of PUSHF indexes flag_table as it is.
inline void host_flags_above_16_clear() {
#if defined(__x86_64__)
  asm volatile("pushfq\n\tandq $0xFFFF, (%%rsp)\n\tpopfq" : : : "cc", "memory");
#endif
}

void build_dispatch();

// Whose cycle costs the records hold: the MC68000's own (by operand, count, register
// count and path, as the chip spends them), or the flat tables of earlier versions (one
// cost per form for most instructions), kept for programs tuned to them. The CPUTIMING
// setting chooses; the chip's is the default.
enum class CpuTiming : int32_t { kChip = 0, kFlat = 1 };
CpuTiming cpu_timing();
inline bool chip_timing() { return cpu_timing() == CpuTiming::kChip; }
// Chooses the costs; a built table gets them at once (its handlers, counts and
// disassemblers stay).
void set_cpu_timing(CpuTiming timing);

// Registration by the family builders: the record of `opcode`, reset to zero with its
// handler set. A second registration of the same opcode is reported and replaces the first.
OpRecord& new_ind(uint32_t opcode, OpHandler handler, uint8_t cost = 0);

// True when the opcode has an instruction (its record is not the default one).
bool has_instruction(uint32_t opcode);

// The handler that stands for the opcode's instruction form, e.g. in the frequency
// table: its own, except that a short branch of odd displacement (an instance of its own,
// which takes the address error) stands with the even ones of its condition.
OpHandler form_handler(uint32_t opcode);

// Diagnostics of the builder ("new_ind overlap _tta[%X]!"), empty after a clean build.
const std::string& build_diagnostics();

// Family builders, one per instruction group.
void build_movement();    // MOVE, MOVEA, MOVEQ, MOVEM, MOVEP, LEA, PEA, EXG, SWAP, EXT, LINK, UNLK, SR/CCR/USP moves
void build_arithmetic();  // ADD, SUB, CMP, NEG, NEGX, CLR, TST, TAS, CHK, ADDX, SUBX, CMPM and the immediate forms
void build_logic();       // AND, OR, EOR, NOT, ANDI/ORI/EORI (to CCR and SR too), ABCD, SBCD, NBCD
void build_bit();         // BTST, BCHG, BCLR, BSET
void build_shift();       // ASx, LSx
void build_rotate();      // ROx, ROXx
void build_multiply();    // MULU, MULS, DIVU, DIVS
void build_control();     // Bcc, BRA, BSR, DBcc, Scc, JMP, JSR, RTS, RTR, RTE, TRAP, TRAPV, NOP, RESET, STOP
void build_line_f();      // FE calls and DOS-call opcodes

}  // namespace koru
