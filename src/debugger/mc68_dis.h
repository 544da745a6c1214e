#pragma once
// The disassembler: one text line per instruction, from the routine each dispatch
// record carries.

#include <cstdint>
#include <string>

namespace koru {

// Gives every record of the dispatch table its disassembly routine.
void attach_disassemblers();

// Text built by a record's disassembly routine: the mnemonic and operands, and the
// extension words it consumed.
struct DisasmText {
  std::string words;     // extension words, "%.4X " each
  std::string mnemonic;  // mnemonic, size and operands
  std::string comment;
};

}  // namespace koru
