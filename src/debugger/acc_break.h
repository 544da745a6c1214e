#pragma once
// The debugger's access watches and recorders: the access-watch commands, the I/O access
// log fed by the I/O page, the execution history display over the CPU's trace ring and
// the instruction frequency table over the opcode counters.

#include <cstdint>
#include <string_view>

#include "io/io_area.h"

namespace koru {

struct IoLogEntry {
  uint32_t kind;  // IoAccessKind, 0 for a slot never written
  uint32_t address;
  uint32_t value;
  uint32_t pc;  // the instruction that made the access
};

inline constexpr uint32_t kIoLogSize = 8192;
inline constexpr uint32_t kIoLogMask = kIoLogSize - 1;
inline constexpr uint32_t kIoLogDefaultLow = 0xE80000;
inline constexpr uint32_t kIoLogDefaultHigh = 0xE9FFFF;

struct IoLog {
  IoLogEntry ring[kIoLogSize];
  uint32_t index = 0;               // counts up; its low 13 bits select the next slot
  uint32_t low = kIoLogDefaultLow;  // recorded range, both ends included
  uint32_t high = kIoLogDefaultHigh;
};

const IoLog& io_log();

// The I/O page's access observer (see attach_debugger): records the access when its
// address lies in the recorded range.
void io_trace(uint32_t kind, uint32_t address, uint32_t value);

// Machine reset: the I/O log records the whole I/O page again.
void io_log_reset();

// The debugger's commands; `line` is the whole lower-cased command line.
void command_break(std::string_view line);      // b, ba, br, bw, bd, bc
void command_io_log(std::string_view line);     // i, i n, i n,m, is st,ed
void command_history(std::string_view line);    // h, h n
void command_frequency(std::string_view line);  // t, tc

// The last `count` history entries (the "h n" display).
void show_history(int32_t count);

// After a command that ended with the stop request: the last history entry, the watch hit
// and the instruction at PC.
void report_access_break();

}  // namespace koru
