#pragma once
// The disassembler: one text line per instruction, from the routine each dispatch
// record carries.
//
// Line layout (columns from 0):
//   0-6    the address, "%.7X"
//   8-11   the opcode word, "%.4X"
//   13-    the extension words the operands consumed, "%.4X " per word, "%.8X " per
//          long (immediate and absolute longs)
//   19-29  IPL ROM code: " /S_xxxxxx/" (subroutine entry), J (jump target) or L (branch
//          target) from the ROM access map
//   30     "+" ROM code that has run, "*" the previous PC, "@" the current PC
//   31     blank
//   32-    mnemonic and operands, then " ;" and the comment text when there is one
// The history form blanks columns 8-30 and writes its data annotation from column 8
// instead of the words and the ROM label; the column 30 markers stay.
//
// Mnemonic field: the mnemonic with its size suffix, then blanks. Families with a fixed
// spacing keep it: three blanks after the size for the two-operand arithmetic and logic
// forms and their a and i forms, addx/subx, exg, ext, moveq, the branches and the shifts
// and rotates ("or.w   ", "adda.w   ", "roxl.w   "); two after addq/subq, abcd/sbcd,
// the bit operations, cmpm, swap and the SR, CCR and USP moves; dbcc pads its condition
// to two letters ("dbf    D0,$001000"); stop and the line-F calls have one blank
// ("stop #$2700", "DOSFUNC FF  "). Every other family pads its mnemonic to 8 columns, so
// that its operands line up with most fixed forms ("move.w  ", "clr.l   ", "movem.l ",
// "st.b    ", "lea     "). A MOVEM register list names every register ("D0/D1/D2/A6").

#include <cstdint>
#include <optional>
#include <string>

#include "cpu/mc68_ini.h"

namespace koru {

// Gives every record of the dispatch table its disassembly routine: the routine of its
// family for the opcodes the CPU implements, disasm_illegal for the others.
void attach_disassemblers();

// What a record's disassembly routine builds: it reads the extension words at `pc`
// (advancing it) and writes the mnemonic and operands into `text`.
struct DisasmText {
  uint32_t pc = 0;      // address of the next extension word
  std::string words;    // extension words consumed, "%.4X " or "%.8X " each
  std::string text;     // mnemonic, size and operands
  std::string comment;  // comment text: labels and the names of absolute addresses

  uint32_t next_word();  // reads the word at pc with the probe read
  uint32_t next_long();
};

// The disassembly routine of the opcode's family, decoded from the opcode bits alone;
// disasm_illegal when no MC68000 instruction (or KORU line-F call) has this encoding.
DisasmRoutine disasm_routine_for(uint32_t opcode);

// The routine of every opcode without an instruction: "illegal instruction".
uint32_t disasm_illegal(DisasmText& out, uint32_t address, uint32_t opcode);

struct DisasmOptions {
  std::optional<uint32_t> current_pc;   // "@" in column 30 on this address
  std::optional<uint32_t> previous_pc;  // "*" in column 30 on this address
  // The history form: columns 8-30 show this annotation in place of the words.
  std::optional<std::string> annotation;
  // Comment text gathered before the line (the history display's data comment).
  std::string comment;
};

// Formats the instruction at `address` (made even) with `routine`, reading memory only
// through the probe reads. `line` receives the whole line including its line end.
// Returns the address of the following instruction.
uint32_t format_line(uint32_t address, DisasmRoutine routine, std::string& line, const DisasmOptions& opts = {});

// The same with the routine of the opcode's dispatch record: the debugger's entry.
uint32_t disassemble_line(uint32_t address, std::string& line, const DisasmOptions& opts = {});

}  // namespace koru
