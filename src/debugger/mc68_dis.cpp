// The disassembler's routines, one per instruction family, the line layout, and the
// routine for every opcode.

#include "debugger/mc68_dis.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "cpu/m6a_acc.h"
#include "cpu/memory.h"
#include "debugger/comment_list.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

// Addresses and branch targets are cut to these 24 bits, so arithmetic that runs past either end
// of the address space wraps around.
constexpr uint32_t kAddressMask = 0xFFFFFF;

// Where the parts of a line begin.
constexpr size_t kAnnotationColumn = 8;
// The label text of mark_rom is 11 characters, so it fills columns 19 to 29 and ends just before
// the mark at column 30. Changing one of these values means changing the others with it.
constexpr size_t kRomLabelColumn = 19;
// One character: '+', '*' or '@', with the later and stronger one overwriting the earlier in
// line_field.
constexpr size_t kMarkColumn = 30;
constexpr size_t kTextColumn = 32;
// Most mnemonic fields are this wide, so that operands line up.
constexpr size_t kMnemonicWidth = 8;

// MOVEM's addressing modes: -(An) or control to memory (this CPU also stores through
// the PC-relative modes), (An)+ or control to registers.
constexpr uint16_t kClassMovemStore = kClassControl | 1u << kEaPreDec;
// Bit n of a class stands for the mode whose ea_index is n, so classes combine with plain bit
// operations.
constexpr uint16_t kClassMovemLoad = kClassControl | 1u << kEaPostInc;

// Indexed by bits 11-8 of Scc, DBcc and Bcc. In the branch group the first two entries are
// replaced by BRA and BSR.
constexpr const char* kConditions[16] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                         "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

// Formats into a small fixed buffer and adds the result to `s`. A piece longer than 63 characters
// is cut, and a formatting error adds nothing.
[[gnu::format(printf, 2, 3)]] void append(std::string& s, const char* format, ...) {
  char buffer[64];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, which can exceed the buffer, so the
  // count is limited to what was really written.
  if (n > 0) s.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// The mnemonic field padded to the common width (at least one blank).
void padded(DisasmText& out, std::string_view mnemonic) {
  // This replaces the text instead of adding to it, so the mnemonic has to be written before any
  // operand.
  out.text = mnemonic;
  // "move.w" gets two blanks and "movep.l" one. The comparison also keeps the unsigned subtraction
  // from wrapping when a mnemonic is eight characters or longer.
  out.text.append(mnemonic.size() < kMnemonicWidth ? kMnemonicWidth - mnemonic.size() : 1, ' ');
}

// Operand size in bytes from the usual size field (0 byte, 1 word, 2 long).
int size_bytes(uint32_t size_field) { return size_field == 0 ? 1 : size_field == 1 ? 2 : 4; }
char size_letter(int bytes) { return bytes == 1 ? 'b' : bytes == 2 ? 'w' : 'l'; }
// Size field 3 would come out as a long here, but the decoders below send that encoding to
// routines that do not use this function.
int size_of(uint32_t opcode) { return size_bytes((opcode >> 6) & 3); }

uint32_t reg_field(uint32_t opcode) { return (opcode >> 9) & 7; }  // bits 11-9
uint32_t low_reg(uint32_t opcode) { return opcode & 7; }           // bits 2-0
uint32_t ea_field(uint32_t opcode) { return opcode & 0x3F; }

// The brief extension word of the index modes: "%c%1d.%c" (kind, number, size).
void append_index(std::string& s, uint32_t ext, const char* base) {
  // The displacement is shown as its raw byte, without a sign. With base A0, extension word 0x1810
  // has bit 15 clear, number 1, bit 11 set and low byte 0x10, giving "$10(A0,D1.L)".
  append(s, "$%.2X(%s,%c%1d.%c)", ext & 0xFF, base, (ext & 0x8000) ? 'A' : 'D', (ext >> 12) & 7,
         (ext & 0x0800) ? 'L' : 'W');
}

// Appends the operand of the 6-bit effective-address field `ea` (mode bits 5-3, register
// bits 2-0) for an operation of `size` bytes, reading its extension words.
void operand(DisasmText& out, uint32_t ea, int size) {
  // Extension words are taken from out.pc as they are needed, so a routine with two operands must
  // call this in the order their words lie in memory, source first. `size` matters only for
  // immediates.
  std::string& s = out.text;
  uint32_t reg = ea & 7;
  switch (ea_index(ea)) {
    case kEaDn: append(s, "D%1d", reg); break;
    case kEaAn: append(s, "A%1d", reg); break;
    case kEaInd: append(s, "(A%1d)", reg); break;
    case kEaPostInc: append(s, "(A%1d)+", reg); break;
    case kEaPreDec: append(s, "-(A%1d)", reg); break;
    // The 16-bit displacement is printed as stored, so -2 appears as $FFFE.
    case kEaDisp: append(s, "$%.4X(A%1d)", out.next_word(), reg); break;
    case kEaIndex: {
      char base[4];
      std::snprintf(base, sizeof base, "A%1u", reg);
      append_index(s, out.next_word(), base);
      break;
    }
    case kEaAbsW: {
      uint32_t w = out.next_word();
      append(s, "$%.4X.W", w);
      // The CPU sign-extends a short absolute address, so the lookup must do the same: $8000.W
      // stands for 0xFFFF8000, not 0x00008000.
      data_comment(static_cast<uint32_t>(static_cast<int16_t>(w)), out.comment);
      break;
    }
    case kEaAbsL: {
      uint32_t l = out.next_long();
      append(s, "$%.8X", l);
      data_comment(l, out.comment);
      break;
    }
    case kEaPcDisp: append(s, "$%.4X(PC)", out.next_word()); break;
    case kEaPcIndex: append_index(s, out.next_word(), "PC"); break;
    case kEaImm:
      // A byte immediate still occupies a whole extension word. Reading the full word keeps out.pc
      // in step, and only its low half is shown.
      if (size == 1) append(s, "#$%.2X", out.next_word() & 0xFF);
      if (size == 2) append(s, "#$%.4X", out.next_word());
      if (size == 4) append(s, "#$%.8X", out.next_long());
      break;
    default: s += '?'; break;  // mode 7 with register 5-7: no instruction routes here
  }
}

// The sum is made in unsigned arithmetic, where wrapping is well defined, and then masked: base
// 0x000002 with displacement -4 gives 0xFFFFFE.
uint32_t branch_target(uint32_t base, int32_t displacement) {
  return (base + static_cast<uint32_t>(displacement)) & kAddressMask;
}

// ---- group 0: immediate forms, bit operations, MOVEP ----

const char* immediate_name(uint32_t opcode) {
  // Entry 4 belongs to the bit operations and entry 7 to no instruction; decode_group0 sends
  // neither here, so the empty names are not printed.
  static constexpr const char* kNames[8] = {"ori", "andi", "subi", "addi", "", "eori", "cmpi", ""};
  return kNames[reg_field(opcode)];
}

uint32_t dis_immediate(DisasmText& out, uint32_t, uint32_t opcode) {
  int size = size_of(opcode);
  append(out.text, "%s.%c   ", immediate_name(opcode), size_letter(size));
  // 0x3C is mode 7 with register 4, the immediate operand. Its words come directly after the
  // opcode, ahead of the destination's own extension words, so it must be read first.
  operand(out, 0x3C, size);
  out.text += ',';
  operand(out, ea_field(opcode), size);
  return out.pc;
}

// ORI, ANDI, EORI to CCR (byte) and to SR (word).
uint32_t dis_immediate_sr(DisasmText& out, uint32_t, uint32_t opcode) {
  int size = size_of(opcode);
  append(out.text, "%s.%c   ", immediate_name(opcode), size_letter(size));
  operand(out, 0x3C, size);
  // The size alone tells the two apart: 0x023C is a byte ANDI to CCR, 0x027C a word ANDI to SR.
  out.text += size == 1 ? ",ccr" : ",sr";
  return out.pc;
}

const char* bit_name(uint32_t opcode) {
  static constexpr const char* kNames[4] = {"btst", "bchg", "bclr", "bset"};
  return kNames[(opcode >> 6) & 3];
}

// Bit operations work on a long in a data register and on a byte in memory.
char bit_size(uint32_t opcode) { return ((opcode >> 3) & 7) == 0 ? 'l' : 'b'; }

uint32_t dis_bit_register(DisasmText& out, uint32_t, uint32_t opcode) {
  append(out.text, "%s.%c  D%1X,", bit_name(opcode), bit_size(opcode), reg_field(opcode));
  // Size 1 matters for BTST alone, which can test a bit of an immediate; that immediate is then
  // read as a word and shown as a byte.
  operand(out, ea_field(opcode), 1);
  return out.pc;
}

uint32_t dis_bit_immediate(DisasmText& out, uint32_t, uint32_t opcode) {
  // The bit number's word precedes the extension words of the operand, so it has to be taken
  // before operand() runs.
  uint32_t bit = out.next_word();
  append(out.text, "%s.%c  #$%.4X,", bit_name(opcode), bit_size(opcode), bit);
  operand(out, ea_field(opcode), 1);
  return out.pc;
}

uint32_t dis_movep(DisasmText& out, uint32_t, uint32_t opcode) {
  uint32_t opmode = (opcode >> 6) & 7;  // 4 word in, 5 long in, 6 word out, 7 long out
  padded(out, (opmode & 1) ? "movep.l" : "movep.w");
  // Mode 5 is put together by hand because the opcode's own mode bits read 001 here, which
  // operand() would print as a plain address register.
  uint32_t memory = 0x28 | low_reg(opcode);  // d16(Ay)
  if (opmode < 6) {
    operand(out, memory, 2);
    append(out.text, ",D%1d", reg_field(opcode));
  } else {
    append(out.text, "D%1d,", reg_field(opcode));
    operand(out, memory, 2);
  }
  return out.pc;
}

// ---- groups 1-3: MOVE, MOVEA ----

int move_size(uint32_t opcode) {
  uint32_t line = opcode >> 12;
  return line == 1 ? 1 : line == 3 ? 2 : 4;
}

// The destination field has its register and mode the other way round.
uint32_t move_destination(uint32_t opcode) { return ((opcode >> 3) & 0x38) | reg_field(opcode); }

uint32_t dis_move(DisasmText& out, uint32_t, uint32_t opcode) {
  int size = move_size(opcode);
  uint32_t destination = move_destination(opcode);
  // Destination mode 1 is an address register. For 0x2040 move_destination gives 0x08, so the line
  // reads "movea.l D0,A0".
  std::string mnemonic = ((destination >> 3) == 1) ? "movea." : "move.";
  padded(out, mnemonic + size_letter(size));
  operand(out, ea_field(opcode), size);
  out.text += ',';
  operand(out, destination, size);
  return out.pc;
}

uint32_t dis_moveq(DisasmText& out, uint32_t, uint32_t opcode) {
  // MOVEQ sign-extends its byte to the full register, and the listing shows that long: 0x70FF
  // becomes "moveq   #$FFFFFFFF,D0".
  uint32_t value = static_cast<uint32_t>(static_cast<int8_t>(opcode & 0xFF));
  append(out.text, "moveq   #$%8.8X,D%d", value, reg_field(opcode));
  return out.pc;
}

// ---- group 4: miscellaneous ----

uint32_t dis_unary(DisasmText& out, uint32_t, uint32_t opcode) {
  // Indexed by bits 11-8. Entries past "tst" are null pointers, from which no std::string may be
  // built, so decode_group4 must route only values 0, 2, 4, 6 and 0xA here.
  static constexpr const char* kNames[16] = {"negx", "", "clr", "", "neg", "", "not", "", "", "", "tst"};
  int size = size_of(opcode);
  padded(out, std::string(kNames[(opcode >> 8) & 0xF]) + '.' + size_letter(size));
  operand(out, ea_field(opcode), size);
  return out.pc;
}

uint32_t dis_move_from_sr(DisasmText& out, uint32_t, uint32_t opcode) {
  out.text = "move.w  sr,";
  operand(out, ea_field(opcode), 2);
  return out.pc;
}

uint32_t dis_move_to_ccr(DisasmText& out, uint32_t, uint32_t opcode) {
  out.text = "move.w  ";
  // The source is a word even though the destination is the byte-wide CCR, so an immediate is
  // shown with four digits.
  operand(out, ea_field(opcode), 2);
  out.text += ",ccr";
  return out.pc;
}

uint32_t dis_move_to_sr(DisasmText& out, uint32_t, uint32_t opcode) {
  out.text = "move.w  ";
  operand(out, ea_field(opcode), 2);
  out.text += ",sr";
  return out.pc;
}

uint32_t dis_nbcd(DisasmText& out, uint32_t, uint32_t opcode) {
  padded(out, "nbcd.b");
  operand(out, ea_field(opcode), 1);
  return out.pc;
}

uint32_t dis_tas(DisasmText& out, uint32_t, uint32_t opcode) {
  padded(out, "tas.b");
  operand(out, ea_field(opcode), 1);
  return out.pc;
}

uint32_t dis_swap(DisasmText& out, uint32_t, uint32_t opcode) {
  append(out.text, "swap.w  D%1X", low_reg(opcode));
  return out.pc;
}

uint32_t dis_ext(DisasmText& out, uint32_t, uint32_t opcode) {
  append(out.text, "ext.%c   D%d", (opcode & 0x40) ? 'l' : 'w', low_reg(opcode));
  return out.pc;
}

// Control-mode operands: pea, jmp, jsr, lea.
uint32_t dis_control(DisasmText& out, uint32_t, uint32_t opcode) {
  // LEA is recognised first, by bits 8-6 all being set, since its register field varies. Of the
  // rest, PEA has a fixed upper part, and bit 6 separates JMP (0x4EC0) from JSR (0x4E80).
  bool lea = (opcode & 0x01C0) == 0x01C0;
  padded(out, lea ? "lea" : (opcode & 0xFFC0) == 0x4840 ? "pea" : (opcode & 0x40) ? "jmp" : "jsr");
  operand(out, ea_field(opcode), 4);
  if (lea) append(out.text, ",A%d", reg_field(opcode));
  return out.pc;
}

uint32_t dis_chk(DisasmText& out, uint32_t, uint32_t opcode) {
  padded(out, "chk.w");
  operand(out, ea_field(opcode), 2);
  append(out.text, ",D%d", reg_field(opcode));
  return out.pc;
}

// The register list of MOVEM: "D0/D1/A6". With -(An) the mask is reversed (bit 0 A7).
std::string register_list(uint32_t mask, bool predecrement) {
  std::string list;
  for (uint32_t r = 0; r < 16; ++r) {
    // The loop runs in register order and only the bit tested changes, so both mask layouts print
    // alike: 0x4003 normally and 0xC002 with predecrement both give "D0/D1/A6".
    uint32_t bit = predecrement ? 15 - r : r;
    if (mask & (1u << bit)) append(list, r < 8 ? "/D%d" : "/A%d", r & 7);
  }
  // Drops the leading '/'. An empty mask has none, and substr(1) on an empty string would throw.
  return list.empty() ? list : list.substr(1);
}

uint32_t dis_movem(DisasmText& out, uint32_t, uint32_t opcode) {
  bool to_registers = opcode & 0x0400;
  uint32_t ea = ea_field(opcode);
  // The register mask follows the opcode directly, ahead of the extension words of the address, so
  // it is read first in both directions even where it is printed last.
  std::string list = register_list(out.next_word(), (ea >> 3) == 4);
  padded(out, (opcode & 0x40) ? "movem.l" : "movem.w");
  if (to_registers) {
    operand(out, ea, 2);
    out.text += ',' + list;
  } else {
    out.text += list + ',';
    operand(out, ea, 2);
  }
  return out.pc;
}

uint32_t dis_trap(DisasmText& out, uint32_t, uint32_t opcode) {
  append(out.text, "trap    #$%1X", opcode & 0xF);
  return out.pc;
}

uint32_t dis_link(DisasmText& out, uint32_t, uint32_t opcode) {
  uint32_t displacement = out.next_word();
  append(out.text, "link    A%1d,#$%.4X", low_reg(opcode), displacement);
  return out.pc;
}

uint32_t dis_unlk(DisasmText& out, uint32_t, uint32_t opcode) {
  append(out.text, "unlk    A%1d", low_reg(opcode));
  return out.pc;
}

uint32_t dis_move_usp(DisasmText& out, uint32_t, uint32_t opcode) {
  // Bit 3 gives the direction: set, the register receives USP; clear, USP is loaded from it.
  append(out.text, (opcode & 8) ? "move.l  USP,A%1d" : "move.l  A%1d,USP", low_reg(opcode));
  return out.pc;
}

// RESET, NOP, RTE, RTS, TRAPV, RTR (0x4E70-0x4E77 without STOP and 0x4E74).
uint32_t dis_no_operand(DisasmText& out, uint32_t, uint32_t opcode) {
  static constexpr const char* kNames[8] = {"reset", "nop", "", "rte", "", "rts", "trapv", "rtr"};
  out.text = kNames[opcode & 7];
  return out.pc;
}

uint32_t dis_stop(DisasmText& out, uint32_t, uint32_t) {
  append(out.text, "stop #$%.4X", out.next_word());
  return out.pc;
}

// ---- group 5: ADDQ, SUBQ, Scc, DBcc ----

uint32_t dis_quick(DisasmText& out, uint32_t, uint32_t opcode) {
  int size = size_of(opcode);
  uint32_t data = reg_field(opcode);
  // Three bits hold the values 1 to 8, with 0 standing for 8: 0x5040 is "addq.w  #$8,D0".
  append(out.text, "%s.%c  #$%.1d,", (opcode & 0x0100) ? "subq" : "addq", size_letter(size), data ? data : 8);
  operand(out, ea_field(opcode), size);
  return out.pc;
}

uint32_t dis_scc(DisasmText& out, uint32_t, uint32_t opcode) {
  padded(out, std::string("s") + kConditions[(opcode >> 8) & 0xF] + ".b");
  operand(out, ea_field(opcode), 1);
  return out.pc;
}

uint32_t dis_dbcc(DisasmText& out, uint32_t address, uint32_t opcode) {
  // The displacement counts from its own word, at address + 2. A DBcc at 0x1000 with displacement
  // 0xFFFE therefore branches to 0x1000, itself.
  int32_t displacement = static_cast<int16_t>(out.next_word());
  append(out.text, "db%-2s   D%1d,$%6.6X", kConditions[(opcode >> 8) & 0xF], low_reg(opcode),
         branch_target(address + 2, displacement));
  return out.pc;
}

// ---- group 6: BRA, BSR, Bcc ----

uint32_t dis_branch(DisasmText& out, uint32_t address, uint32_t opcode) {
  uint32_t cc = (opcode >> 8) & 0xF;
  const char* name = cc == 0 ? "ra" : cc == 1 ? "sr" : kConditions[cc];
  int32_t displacement = static_cast<int8_t>(opcode & 0xFF);
  char form = 's';
  // A zero byte displacement means that a word displacement follows. At 0x1000, opcode 0x6004 is
  // "bra.s" to $001006, while 0x6000 followed by 0x0010 is "bra.w" to $001012. Both forms count
  // from address + 2.
  if (displacement == 0) {
    displacement = static_cast<int16_t>(out.next_word());
    form = 'w';
  }
  append(out.text, "b%s.%c   $%6.6X", name, form, branch_target(address + 2, displacement));
  return out.pc;
}

// ---- groups 8-13: two-operand arithmetic and logic, multiply, divide, BCD, EXG ----

const char* arithmetic_name(uint32_t opcode) {
  switch (opcode >> 12) {
    case 0x8: return "or";
    case 0x9: return "sub";
    // CMP and EOR share a group. Bit 8, which elsewhere only gives the direction, selects between
    // them.
    case 0xB: return (opcode & 0x0100) ? "eor" : "cmp";
    case 0xC: return "and";
    default: return "add";
  }
}

// <ea>,Dn (opmode 0-2) and Dn,<ea> (opmode 4-6).
uint32_t dis_arithmetic(DisasmText& out, uint32_t, uint32_t opcode) {
  int size = size_of(opcode);
  append(out.text, "%s.%c   ", arithmetic_name(opcode), size_letter(size));
  // Bit 8 set means the data register is the source and the effective address the destination.
  if (opcode & 0x0100) {
    append(out.text, "D%d,", reg_field(opcode));
    operand(out, ea_field(opcode), size);
  } else {
    operand(out, ea_field(opcode), size);
    append(out.text, ",D%d", reg_field(opcode));
  }
  return out.pc;
}

// ADDA, SUBA, CMPA: opmode 3 word, 7 long.
uint32_t dis_address_arithmetic(DisasmText& out, uint32_t, uint32_t opcode) {
  int size = (opcode & 0x0100) ? 4 : 2;
  const char* name = (opcode >> 12) == 0x9 ? "suba" : (opcode >> 12) == 0xB ? "cmpa" : "adda";
  append(out.text, "%s.%c   ", name, size_letter(size));
  operand(out, ea_field(opcode), size);
  append(out.text, ",A%d", reg_field(opcode));
  return out.pc;
}

uint32_t dis_multiply_divide(DisasmText& out, uint32_t, uint32_t opcode) {
  bool is_signed = opcode & 0x0100;
  const char* name = (opcode >> 12) == 0x8 ? (is_signed ? "divs.w" : "divu.w") : (is_signed ? "muls.w" : "mulu.w");
  padded(out, name);
  operand(out, ea_field(opcode), 2);
  append(out.text, ",D%d", reg_field(opcode));
  return out.pc;
}

// ABCD, SBCD: Dy,Dx or -(Ay),-(Ax).
uint32_t dis_bcd(DisasmText& out, uint32_t, uint32_t opcode) {
  const char* name = (opcode >> 12) == 0x8 ? "sbcd.b" : "abcd.b";
  // Bit 3 selects the memory form. In both forms the source is the low register field and is
  // written first.
  if (opcode & 8) {
    append(out.text, "%s  -(A%1d),-(A%1d)", name, low_reg(opcode), reg_field(opcode));
  } else {
    append(out.text, "%s  D%d,D%d", name, low_reg(opcode), reg_field(opcode));
  }
  return out.pc;
}

// ADDX, SUBX: Dy,Dx or -(Ay),-(Ax).
uint32_t dis_extended(DisasmText& out, uint32_t, uint32_t opcode) {
  const char* name = (opcode >> 12) == 0x9 ? "subx" : "addx";
  char size = size_letter(size_of(opcode));
  if (opcode & 8) {
    append(out.text, "%s.%c   -(A%d),-(A%d)", name, size, low_reg(opcode), reg_field(opcode));
  } else {
    append(out.text, "%s.%c   D%d,D%d", name, size, low_reg(opcode), reg_field(opcode));
  }
  return out.pc;
}

uint32_t dis_cmpm(DisasmText& out, uint32_t, uint32_t opcode) {
  append(out.text, "cmpm.%c  (A%1d)+,(A%1d)+", size_letter(size_of(opcode)), low_reg(opcode), reg_field(opcode));
  return out.pc;
}

// EXG Dx,Dy (opmode 01000), Ax,Ay (01001) and the mixed form (10001), written address
// register first.
uint32_t dis_exg(DisasmText& out, uint32_t, uint32_t opcode) {
  uint32_t x = reg_field(opcode), y = low_reg(opcode);
  switch ((opcode >> 3) & 0x1F) {
    case 0x08: append(out.text, "exg.l   D%d,D%d", x, y); break;
    case 0x09: append(out.text, "exg.l   A%d,A%d", x, y); break;
    // Here bits 11-9 hold the data register and bits 2-0 the address register, so the two are
    // swapped for printing: 0xC38A has x = 1 and y = 2 and gives "exg.l   A2,D1".
    default: append(out.text, "exg.l   A%d,D%d", y, x); break;
  }
  return out.pc;
}

// ---- group 14: shifts and rotates ----

const char* shift_name(uint32_t type) {
  // The stems lack their last letter; shift_direction adds it, as in "asl" or "roxr".
  static constexpr const char* kNames[4] = {"as", "ls", "rox", "ro"};
  return kNames[type & 3];
}
char shift_direction(uint32_t opcode) { return (opcode & 0x0100) ? 'l' : 'r'; }

uint32_t dis_shift_register(DisasmText& out, uint32_t, uint32_t opcode) {
  const char* name = shift_name(opcode >> 3);
  char size = size_letter(size_of(opcode));
  uint32_t count = reg_field(opcode);
  // With bit 5 set, bits 11-9 name the register that holds the count. Otherwise they are the count
  // itself, with 0 standing for 8: 0xE148 is "lsl.w   #$8,D0".
  if (opcode & 0x20) {
    append(out.text, "%s%c.%c   D%1d,D%1d", name, shift_direction(opcode), size, count, low_reg(opcode));
  } else {
    append(out.text, "%s%c.%c   #$%1X,D%1d", name, shift_direction(opcode), size, count ? count : 8, low_reg(opcode));
  }
  return out.pc;
}

uint32_t dis_shift_memory(DisasmText& out, uint32_t, uint32_t opcode) {
  // The memory form shifts a word by one place, so neither is encoded. Its shift type sits in bits
  // 10-9, not in bits 4-3 as in the register form.
  append(out.text, "%s%c.w   #$1,", shift_name(opcode >> 9), shift_direction(opcode));
  operand(out, ea_field(opcode), 2);
  return out.pc;
}

// ---- group 15: the calls of the operating system and the floating-point service ----

uint32_t dis_line_f(DisasmText& out, uint32_t, uint32_t opcode) {
  // Calls are shown by number, the low byte of the opcode, and take no extension words. The number
  // is padded with a blank, not a zero.
  append(out.text, "%s %2X  ", (opcode >> 8) == 0xFF ? "DOSFUNC" : "FEFUNC", opcode & 0xFF);
  return out.pc;
}

// ---- decoding the family of an opcode ----

bool mode_in(uint16_t cls, uint32_t opcode) { return ea_valid(cls, ea_index(ea_field(opcode))); }
uint32_t mode_bits(uint32_t opcode) { return (opcode >> 3) & 7; }

// Byte operations cannot read an address register.
uint16_t source_class(uint32_t opcode) { return ((opcode >> 6) & 3) == 0 ? kClassData : kClassAll; }

DisasmRoutine decode_group0(uint32_t opcode) {
  // MOVEP uses the encodings in which a bit operation would name an address register, so it must
  // be picked out before the bit operations are decoded.
  if ((opcode & 0x0138) == 0x0108) return dis_movep;
  if (opcode & 0x0100) {
    bool btst = ((opcode >> 6) & 3) == 0;
    // BTST only reads its operand, so it accepts any data mode; the other three write back and
    // need an alterable one.
    return mode_in(btst ? kClassData : kClassDataAlterable, opcode) ? dis_bit_register : disasm_illegal;
  }
  uint32_t size = (opcode >> 6) & 3;
  switch (reg_field(opcode)) {
    case 0:
    case 1:
    case 5:  // ORI, ANDI, EORI, also to CCR and SR
      // An immediate cannot be a destination, so that mode field is reused for CCR (byte) and SR
      // (word). The long form falls through and is rejected by the mode check below.
      if (size < 2 && ea_field(opcode) == 0x3C) return dis_immediate_sr;
      [[fallthrough]];
    case 2:
    case 3:
    case 6:  // SUBI, ADDI, CMPI
      return size < 3 && mode_in(kClassDataAlterable, opcode) ? dis_immediate : disasm_illegal;
    case 4: {
      // The immediate bit number leaves BTST no immediate operand.
      bool btst = size == 0;
      return mode_in(btst ? kClassData & ~(1u << kEaImm) : kClassDataAlterable, opcode) ? dis_bit_immediate
                                                                                        : disasm_illegal;
    }
    default: return disasm_illegal;
  }
}

DisasmRoutine decode_move(uint32_t opcode) {
  uint32_t destination = move_destination(opcode);
  bool byte = (opcode >> 12) == 1;
  if (!mode_in(byte ? kClassData : kClassAll, opcode)) return disasm_illegal;
  // An address register cannot receive a byte. It is handled apart because kClassDataAlterable
  // leaves address registers out.
  if ((destination >> 3) == 1) return byte ? disasm_illegal : dis_move;
  return ea_valid(kClassDataAlterable, ea_index(destination)) ? dis_move : disasm_illegal;
}

DisasmRoutine decode_group4e(uint32_t opcode) {
  uint32_t low = opcode & 0xFF;
  // The tests form a ladder over the low byte, so their order matters: each relies on the smaller
  // values having been taken already. STOP and 0x74 are singled out before and within the
  // 0x70-0x77 range.
  if (low < 0x40) return disasm_illegal;
  if (low < 0x50) return dis_trap;
  if (low < 0x58) return dis_link;
  if (low < 0x60) return dis_unlk;
  if (low < 0x70) return dis_move_usp;
  if (low == 0x72) return dis_stop;
  if (low < 0x78 && low != 0x74) return dis_no_operand;
  if (low < 0x80) return disasm_illegal;
  return mode_in(kClassControl, opcode) ? dis_control : disasm_illegal;  // JSR, JMP
}

DisasmRoutine decode_group4(uint32_t opcode) {
  if ((opcode & 0x01C0) == 0x01C0) return mode_in(kClassControl, opcode) ? dis_control : disasm_illegal;  // LEA
  if ((opcode & 0x01C0) == 0x0180) return mode_in(kClassData, opcode) ? dis_chk : disasm_illegal;
  // LEA and CHK were the encodings with bit 8 set. From here on it is clear, which is why the
  // switch below lists even values only.
  if (opcode & 0x0100) return disasm_illegal;
  uint32_t size = (opcode >> 6) & 3;
  auto when = [opcode](uint16_t cls, DisasmRoutine routine) { return mode_in(cls, opcode) ? routine : disasm_illegal; };
  switch ((opcode >> 8) & 0xF) {
    // Size field 3 is no operand size, and several rows reuse it for another instruction: here
    // 0x40C0 and up are MOVE from SR instead of NEGX.
    case 0x0: return size < 3 ? when(kClassDataAlterable, dis_unary) : when(kClassDataAlterable, dis_move_from_sr);
    case 0x2: return size < 3 ? when(kClassDataAlterable, dis_unary) : disasm_illegal;
    case 0x4: return size < 3 ? when(kClassDataAlterable, dis_unary) : when(kClassData, dis_move_to_ccr);
    case 0x6: return size < 3 ? when(kClassDataAlterable, dis_unary) : when(kClassData, dis_move_to_sr);
    case 0x8:
      if (size == 0) return when(kClassDataAlterable, dis_nbcd);
      if (size == 1) return mode_bits(opcode) == 0 ? dis_swap : when(kClassControl, dis_control);  // SWAP, PEA
      // MOVEM has no data register mode, so mode 0 is free for EXT. The mode must be tested before
      // the MOVEM class.
      return mode_bits(opcode) == 0 ? dis_ext : when(kClassMovemStore, dis_movem);
    case 0xA: return when(kClassDataAlterable, size < 3 ? dis_unary : dis_tas);  // TST, TAS
    case 0xC: return size >= 2 ? when(kClassMovemLoad, dis_movem) : disasm_illegal;
    case 0xE: return decode_group4e(opcode);
    default: return disasm_illegal;
  }
}

DisasmRoutine decode_group5(uint32_t opcode) {
  // Size 3 marks the conditional instructions, and there the address register mode, which Scc
  // cannot use, encodes DBcc.
  if (((opcode >> 6) & 3) == 3) {
    if (mode_bits(opcode) == 1) return dis_dbcc;
    return mode_in(kClassDataAlterable, opcode) ? dis_scc : disasm_illegal;
  }
  // ADDQ and SUBQ reach address registers only as words and longs.
  uint16_t cls = ((opcode >> 6) & 3) == 0 ? kClassDataAlterable : kClassAlterable;
  return mode_in(cls, opcode) ? dis_quick : disasm_illegal;
}

// OR, DIVU, DIVS, SBCD (0x8) and AND, MULU, MULS, ABCD, EXG (0xC).
DisasmRoutine decode_or_and(uint32_t opcode) {
  uint32_t opmode = (opcode >> 6) & 7;
  if (opmode == 3 || opmode == 7) return mode_in(kClassData, opcode) ? dis_multiply_divide : disasm_illegal;
  if (opmode < 3) return mode_in(kClassData, opcode) ? dis_arithmetic : disasm_illegal;
  // With the register as source, the destination has to be in memory. The two register modes are
  // therefore reused for BCD arithmetic and, in group 0xC, for EXG.
  if (mode_bits(opcode) < 2) {
    if (opmode == 4) return dis_bcd;
    uint32_t form = (opcode >> 3) & 0x1F;
    // Bits 7-3 must match one of the three EXG forms; other register encodings, and all of them
    // for group 8, are illegal.
    bool exg = (opcode >> 12) == 0xC && (form == 0x08 || form == 0x09 || form == 0x11);
    return exg ? dis_exg : disasm_illegal;
  }
  return mode_in(kClassMemAlterable, opcode) ? dis_arithmetic : disasm_illegal;
}

// SUB, SUBA, SUBX (0x9) and ADD, ADDA, ADDX (0xD).
DisasmRoutine decode_add_sub(uint32_t opcode) {
  uint32_t opmode = (opcode >> 6) & 7;
  if (opmode == 3 || opmode == 7) return mode_in(kClassAll, opcode) ? dis_address_arithmetic : disasm_illegal;
  if (opmode < 3) return mode_in(source_class(opcode), opcode) ? dis_arithmetic : disasm_illegal;
  // As in decode_or_and, the register modes are free in this direction; here they hold ADDX and
  // SUBX in all three sizes.
  if (mode_bits(opcode) < 2) return dis_extended;
  return mode_in(kClassMemAlterable, opcode) ? dis_arithmetic : disasm_illegal;
}

// CMP, CMPA, CMPM, EOR.
DisasmRoutine decode_compare(uint32_t opcode) {
  uint32_t opmode = (opcode >> 6) & 7;
  if (opmode == 3 || opmode == 7) return mode_in(kClassAll, opcode) ? dis_address_arithmetic : disasm_illegal;
  if (opmode < 3) return mode_in(source_class(opcode), opcode) ? dis_arithmetic : disasm_illegal;
  // Only mode 1 is taken by CMPM. Mode 0 remains a real EOR to a data register, so the check below
  // allows data registers, unlike the one in decode_add_sub.
  if (mode_bits(opcode) == 1) return dis_cmpm;
  return mode_in(kClassDataAlterable, opcode) ? dis_arithmetic : disasm_illegal;
}

DisasmRoutine decode_shift(uint32_t opcode) {
  if (((opcode >> 6) & 3) != 3) return dis_shift_register;
  // 0xE800-0xEFFF with size 3 has no MC68000 instruction.
  if (opcode & 0x0800) return disasm_illegal;
  // A memory shift needs an operand it can write back, and registers have their own form above.
  return mode_in(kClassMemAlterable, opcode) ? dis_shift_memory : disasm_illegal;
}

}  // namespace

// Returns the word at pc, steps over it and records it in `words` for the listing. The routines
// depend on this side effect: the final pc is the address of the next instruction.
uint32_t DisasmText::next_word() {
  uint32_t w = probe_read16(pc).value & 0xFFFF;
  pc += 2;
  append(words, "%.4X ", w);
  return w;
}

uint32_t DisasmText::next_long() {
  uint32_t high = probe_read16(pc).value & 0xFFFF;
  uint32_t low = probe_read16(pc + 2).value & 0xFFFF;
  pc += 4;
  uint32_t l = high << 16 | low;
  // A long is recorded as one group of nine characters, where two single words would take ten;
  // this keeps the longest instruction within the columns before the text.
  append(words, "%.8X ", l);
  return l;
}

uint32_t disasm_illegal(DisasmText& out, uint32_t, uint32_t) {
  out.text = "illegal instruction";
  // No extension words are taken, so a listing goes on with the word right after the opcode.
  return out.pc;
}

// Depends on the opcode alone and reads no memory, so its results can be stored in a table once
// for all 65536 opcodes.
DisasmRoutine disasm_routine_for(uint32_t opcode) {
  opcode &= 0xFFFF;
  switch (opcode >> 12) {
    case 0x0: return decode_group0(opcode);
    case 0x1:
    case 0x2:
    case 0x3: return decode_move(opcode);
    case 0x4: return decode_group4(opcode);
    case 0x5: return decode_group5(opcode);
    case 0x6: return dis_branch;
    case 0x7: return (opcode & 0x0100) ? disasm_illegal : dis_moveq;
    case 0x8:
    case 0xC: return decode_or_and(opcode);
    case 0x9:
    case 0xD: return decode_add_sub(opcode);
    case 0xB: return decode_compare(opcode);
    case 0xE: return decode_shift(opcode);
    case 0xF: return opcode >= 0xFE00 ? dis_line_f : disasm_illegal;
    default: return disasm_illegal;  // line A
  }
}

namespace {

// The ROM access map's label of a subroutine entry (S), jump target (J) or other branch
// target (L), and the "+" of code that has run.
void mark_rom(std::string& field, uint32_t address, bool label) {
  // The map begins at the ROM's base, so lower addresses have no entry. The caller passes an
  // address already cut to 24 bits, which bounds the index.
  if (address < kIplRomBase) return;
  uint8_t flags = machine.rom_access_map[address - kIplRomBase];
  // When several flags are set, a subroutine entry wins over a jump target, and that over another
  // branch target.
  char kind = (flags & 4) ? 'S' : (flags & 2) ? 'J' : (flags & 8) ? 'L' : 0;
  if (label && kind) {
    char text[16];
    std::snprintf(text, sizeof text, " /%c_%06X/", kind, address);
    // Overwrites exactly 11 characters, including the tail of a long run of extension words. The
    // caller must have made the field longer than the mark column, or the position would lie
    // outside the string.
    field.replace(kRomLabelColumn, 11, text);
  }
  if (flags & 1) field[kMarkColumn] = '+';
}

// Columns 0-31: address, opcode and extension words (or the history annotation) and
// the markers.
std::string line_field(uint32_t address, uint32_t opcode, const std::string& words, const DisasmOptions& opts) {
  char head[24];
  std::snprintf(head, sizeof head, "%.7X %.4X ", address, opcode);
  std::string field = head;
  field += words;
  // Makes sure that the columns up to the mark exist before they are written. The longest case,
  // two long operands, gives 13 + 9 + 9 = 31 characters, whose last blank is the mark column
  // itself.
  if (field.size() < kMarkColumn + 1) field.resize(kMarkColumn + 1, ' ');
  if (opts.annotation) {
    // The annotation takes the place of the words and of the ROM label.
    field.replace(kAnnotationColumn, kMarkColumn + 1 - kAnnotationColumn, kMarkColumn + 1 - kAnnotationColumn, ' ');
    // The opcode is covered too, since it starts at this column. An annotation of more than 23
    // characters lengthens the field and pushes the instruction text to the right.
    field.replace(kAnnotationColumn, opts.annotation->size(), *opts.annotation);
    if (field.size() < kMarkColumn + 1) field.resize(kMarkColumn + 1, ' ');
  }
  uint32_t bus_address = address & kAddressMask;
  mark_rom(field, bus_address, !opts.annotation);
  if (opts.previous_pc && (*opts.previous_pc & kAddressMask) == bus_address) field[kMarkColumn] = '*';
  // Written last, so '@' wins over '*' and both win over the '+' of mark_rom when they fall on the
  // same address.
  if (opts.current_pc && (*opts.current_pc & kAddressMask) == bus_address) field[kMarkColumn] = '@';
  // Brings a normal field of 31 characters to 32, where the text starts; a longer one gets a
  // single blank as separator.
  field.resize(std::max(field.size(), kTextColumn - 1) + 1, ' ');
  return field;
}

}  // namespace

// Builds one complete line in `line`, replacing its contents, and returns the address of the next
// instruction. The caller supplies the routine, and a null one is shown as an illegal instruction.
uint32_t format_line(uint32_t address, DisasmRoutine routine, std::string& line, const DisasmOptions& opts) {
  // The bus has 24 address lines: a listing past 0xFFFFFF goes on at 0.
  address &= kAddressMask & ~1u;
  uint32_t opcode = probe_read16(address).value & 0xFFFF;
  DisasmText out;
  // The routines expect pc to stand on the first extension word, just past the opcode.
  out.pc = address + 2;
  out.comment = opts.comment;
  code_label(address, out.comment);
  // The routine has to run before line_field, because it is what collects the extension words that
  // go into the left-hand columns.
  uint32_t next = (routine ? routine : disasm_illegal)(out, address, opcode);
  line = line_field(address, opcode, out.words, opts);
  line += out.text;
  if (!out.comment.empty()) {
    line += " ;";
    line += out.comment;
  }
  line += '\n';
  // An instruction that ends at the top of memory continues at 0: a two-byte one at 0xFFFFFE
  // returns 0.
  return next & kAddressMask;
}

uint32_t disassemble_line(uint32_t address, std::string& line, const DisasmOptions& opts) {
  // The opcode is looked up at the even address that format_line will use, so routine and printed
  // opcode belong together. The table must have been filled by attach_disassemblers for the line
  // to be useful.
  return format_line(address, _tta.disasm[(probe_read16(address & ~1u).value) & 0xFFFF], line, opts);
}

void attach_disassemblers() {
  for (uint32_t op = 0; op < 0x10000; ++op) {
    // An opcode for which has_instruction says no is listed as illegal even where the decoder
    // knows a name for it, so the entries must be rebuilt when that answer changes.
    _tta.disasm[op] = has_instruction(op) ? disasm_routine_for(op) : disasm_illegal;
  }
}

}  // namespace koru
