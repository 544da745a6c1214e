#pragma once
// The console debugger: the machine runs under its command loop, which steps, runs to an
// address or to the next return, shows and changes registers, dumps memory, disassembles
// and shows the recorders of acc_break.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "debugger/mc68_dis.h"

namespace koru {

class HostServices;

// Command 1000 of the main window. Opens the debugger on host.debug_console(): starts the
// machine, runs the command loop until "exit" or the end of the console's input, shuts the
// machine down and saves the configuration. While the debugger (or any machine) is
// already running, it only rewrites "register.log". Without a console it does nothing.
// Returns false when there was no console or the machine did not start.
bool run_debugger(HostServices& host);

bool debugger_running();

// Hooks the debugger into the machine, which knows nothing of it: its disassemblers into
// the dispatch table and its I/O log as the I/O page's access observer. Called after
// every build_dispatch(), before the machine runs.
void attach_debugger();

// Every output of the debugger: to the console and, while the log is on, to "debug.log".
void debug_out(std::string_view text);
void debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the disassembly line of `address` with the markers of the current and the
// previous PC; returns the address of the following instruction.
uint32_t debug_disassemble(uint32_t address, DisasmOptions opts = {});

// A cursor over a command line, reading numbers the way the commands expect them. Values
// that do not fit saturate; nothing it reads can overflow or run past the line.
class CommandScanner {
 public:
  explicit CommandScanner(std::string_view line, size_t pos = 0) : line_(line), pos_(pos) {}

  bool at_end() const { return pos_ >= line_.size(); }
  // The next character, or '\0' at the end.
  char peek() const { return at_end() ? '\0' : line_[pos_]; }
  char take() { return at_end() ? '\0' : line_[pos_++]; }
  void skip_blanks();
  // The exact text at the cursor (after no blanks); the cursor moves past it on a match.
  bool literal(std::string_view text);
  // Blanks, then the character; the cursor moves past it on a match.
  bool separator(char c);
  // Blanks, an optional "0x", then hexadecimal digits.
  std::optional<uint32_t> hex();
  // Blanks, an optional sign, then decimal digits.
  std::optional<int32_t> decimal();
  // Blanks, then decimal digits only (no sign).
  std::optional<uint32_t> unsigned_decimal();
  // Blanks, then the text up to the next blank or ',' (empty at the end or at a ',').
  std::string_view word();

 private:
  std::optional<uint32_t> unsigned_decimal_here();

  std::string_view line_;
  size_t pos_;
};

// Arguments of the commands. Each reads the next word: nullopt when there is none, and
// also when it is no number of the kind, after writing the error and setting `bad` (the
// command then changes nothing). Hexadecimal numbers may begin with "0x"; values above
// `most` are errors.
std::optional<uint32_t> hex_argument(CommandScanner& s, bool& bad, uint64_t most = UINT64_MAX);
std::optional<int32_t> decimal_argument(CommandScanner& s, bool& bad);
// An address argument: any hexadecimal number, kept to the bus's 24 bits.
std::optional<uint32_t> address_argument(CommandScanner& s, bool& bad);
// Writes an error of a command's arguments.
void argument_error(std::string_view text);

}  // namespace koru
