// The debugger's access-watch commands, the I/O access log (the I/O page's observer), the
// history display and the instruction frequency table.

#include "debugger/acc_break.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "cpu/mc68_ini.h"
#include "cpu/memory.h"
#include "debugger/comment_list.h"
#include "debugger/debugger.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

// Bus addresses are 24 bits wide and the watch hit is stored in that form, so PCs and logged
// addresses are cut to the same width before they are compared or stored.
constexpr uint32_t kAddressMask = 0xFFFFFF;
constexpr uint32_t kPageLines = 20;

IoLog g_io;
// Entries of the last "i" / "h" request not shown yet: an empty line shows the next page.
uint32_t g_io_pending = 0;
uint32_t g_history_pending = 0;

// The test for n below 1 comes before the cast: a negative count would turn into a huge unsigned
// number and be clamped to `most` instead of 1.
uint32_t clamp_count(int32_t n, uint32_t most) { return n < 1 ? 1 : std::min(static_cast<uint32_t>(n), most); }

// ---- access watches ----

void show_watch_settings() {
  const MemoryBus& bus = machine.bus;
  debug_printf(" delay(%d)\n", static_cast<int>(bus.watch_delay));
  // The bus keeps hi exclusive, while the commands take and show an inclusive end, hence the minus
  // 1.
  if (bus.read_watch.enable) debug_printf(" break(R) %X..%X\n", bus.read_watch.lo, bus.read_watch.hi - 1);
  if (bus.write_watch.enable) debug_printf(" break(W) %X..%X\n", bus.write_watch.lo, bus.write_watch.hi - 1);
  if (!bus.read_watch.enable && !bus.write_watch.enable) debug_out(" no access break\n");
}

// ---- I/O log ----

void show_io_entry(const IoLogEntry& e, uint32_t distance) {
  debug_printf("[%2d] ", static_cast<int>(distance));
  switch (e.kind) {
    case kIoRead8: debug_printf("%08X read.b         %02X <- [$%06X] ", e.pc, e.value & 0xFF, e.address); break;
    case kIoRead16: debug_printf("%08X read.w       %04X <- [$%06X] ", e.pc, e.value & 0xFFFF, e.address); break;
    case kIoRead32: debug_printf("%08X read.l   %08X <- [$%06X]", e.pc, e.value, e.address); break;
    case kIoWrite8: debug_printf("%08X write.b [$%06X] <- %02X        ", e.pc, e.address, e.value & 0xFF); break;
    case kIoWrite16: debug_printf("%08X write.w [$%06X] <- %04X      ", e.pc, e.address, e.value & 0xFFFF); break;
    default: debug_printf("%08X write.l [$%06X] <- %08X  ", e.pc, e.address, e.value); break;
  }
  std::string comment;
  data_comment(e.address, comment);
  if (!comment.empty()) debug_out(" ;" + comment);
  debug_out("\n");
}

// Shows pending entries, oldest first, at most `lines` of them. Every slot passed counts
// down the pending number, so the next request resumes right after it.
void show_io_pending(uint32_t lines) {
  uint32_t shown = 0;
  while (g_io_pending > 0 && shown < lines) {
    // g_io.index runs on freely and names the next slot to write, so index - 1 is the newest
    // entry. Unsigned wrap-around plus the mask keeps the slot valid even when fewer entries than
    // the pending number exist: index 5 with 20 pending lands near the ring's end.
    const IoLogEntry& e = g_io.ring[(g_io.index - g_io_pending) & kIoLogMask];
    uint32_t distance = --g_io_pending;
    // A slot of kind 0 was never written. It uses up a pending entry but no line of the page.
    if (e.kind == 0) continue;
    show_io_entry(e, distance);
    ++shown;
  }
}

// ---- execution history ----

bool is_memory_kind(TraceKind k) { return k == kTraceMem8 || k == kTraceMem16 || k == kTraceMem32; }

// The watch hit, once there has been one: the entries that made it are marked.
bool marks_hit(const TraceEntry& e) {
  // watch_hit_address is where the access started, which may lie below the watched range: a long
  // read at $1000 also hits a range starting at $1002 and is recorded as $1000. The exact
  // comparison with the entry's own address therefore still works.
  const MemoryBus& bus = machine.bus;
  if (bus.watch_hit_kind == 0) return false;
  if ((e.pc & kAddressMask) == bus.watch_hit_address) return true;
  // Only memory entries carry an address of their own.
  return is_memory_kind(e.kind) && (e.address & kAddressMask) == bus.watch_hit_address;
}

// Fills in what stands beside the disassembled instruction: the value the entry recorded and, for
// memory entries, the comment known for the address. Register entries carry no address, so they
// get no comment.
void annotate(const TraceEntry& e, DisasmOptions& opts) {
  char text[48];
  uint32_t address = e.address & kAddressMask;
  switch (e.kind) {
    case kTraceMem8:
      std::snprintf(text, sizeof text, "[$%06X]=%02X ", address, e.value & 0xFF);
      data_comment(address, opts.comment);
      break;
    case kTraceMem16:
      std::snprintf(text, sizeof text, "[$%06X]=%04X ", address, e.value & 0xFFFF);
      data_comment(address, opts.comment);
      break;
    case kTraceMem32:
      std::snprintf(text, sizeof text, "[$%06X]=%08X ", address, e.value);
      data_comment(address, opts.comment);
      break;
    case kTraceReg8: std::snprintf(text, sizeof text, "[REG]=%02X ", e.value & 0xFF); break;
    case kTraceReg16: std::snprintf(text, sizeof text, "[REG]=%04X ", e.value & 0xFFFF); break;
    case kTraceReg32: std::snprintf(text, sizeof text, "[REG]=%08X ", e.value); break;
    case kTraceException: std::snprintf(text, sizeof text, " [Exception Now!] "); break;
    case kTraceInterrupt: std::snprintf(text, sizeof text, " [## Interrrupt %d ##] ", static_cast<int>(e.value)); break;
    case kTraceHostCall: std::snprintf(text, sizeof text, " [## TRAP_15 %X ##] ", e.value); break;
    default: text[0] = '\0'; break;  // a plain instruction
  }
  opts.annotation = text;
}

void show_history_pending() {
  const CpuState& c = machine.cpu;
  uint32_t shown = 0;
  while (g_history_pending > 0 && shown < kPageLines) {
    // The current slot holds the most recent entry: pending 1 shows it.
    const TraceEntry e = c.history(c.trace_index() + 1 - g_history_pending);
    // Counted down before the skip below, so that unwritten slots cannot hold up the loop. The
    // number printed is the distance from the newest entry, which is 0.
    uint32_t distance = --g_history_pending;
    if (static_cast<uint8_t>(e.kind) == 0) continue;  // never written
    if (marks_hit(e)) debug_out("     ==== break at =================\n");
    debug_printf("[%2d] ", static_cast<int>(distance));
    DisasmOptions opts;
    annotate(e, opts);
    debug_disassemble(e.pc, opts);
    ++shown;
  }
}

// ---- instruction frequency table ----

constexpr uint32_t kMostGroups = 1000;
constexpr uint32_t kShownGroups = 23;

// All executed opcodes that share one handler; first_opcode is the lowest of them that has a count
// and stands for the group in the table.
struct Group {
  uint32_t first_opcode;
  uint32_t count;
};

void show_frequency_table() {
  debug_out("setup..  \r");
  std::vector<Group> groups;
  std::unordered_map<OpHandler, size_t> group_of;
  uint64_t total = 0;
  bool over = false;
  for (uint32_t op = 0; op < 0x10000; ++op) {
    uint32_t n = opcode_count(op);
    if (n == 0) continue;
    total += n;
    // The new group's index is entered before the group exists; it becomes valid with the
    // push_back below.
    auto [it, added] = group_of.try_emplace(form_handler(op), groups.size());
    if (added) {
      if (groups.size() == kMostGroups) {
        // The entry has to go again, as its index points past the end of groups and a later opcode
        // with the same handler would use it. Opcodes dropped here still count in total, so the
        // shares stay relative to everything executed.
        group_of.erase(it);
        if (!over) debug_out("over work\n");
        over = true;
        continue;
      }
      groups.push_back({op, 0});
    }
    Group& g = groups[it->second];
    // The sum is formed in 64 bits and held at the 32-bit maximum instead of wrapping, which would
    // put a very frequent group at the bottom of the table.
    g.count = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{g.count} + n, 0xFFFFFFFF));
  }

  debug_out("sorting ...  \r");
  // Groups with equal counts stay in opcode order.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.count > b.count; });
  debug_printf("total %llX instruction\n", static_cast<unsigned long long>(total));

  // Where each word first occurs in the IPL ROM (0: nowhere).
  std::vector<uint32_t> first_in_rom(0x10000, 0);
  // Going downwards lets lower addresses overwrite higher ones, which leaves the first occurrence.
  // Probe reads keep the scan out of the I/O log and from raising faults.
  for (uint32_t a = kIplRomBase + kIplRomSize - 2; a >= kIplRomBase; a -= 2)
    first_in_rom[probe_read16(a).value & 0xFFFF] = a;

  for (uint32_t rank = 0; rank < std::min<size_t>(kShownGroups, groups.size()); ++rank) {
    const Group& g = groups[rank];
    uint32_t address = first_in_rom[g.first_opcode];
    // The disassembler needs an address to work on, so the ROM's occurrence serves as the example
    // and its operands are the ROM's. A group whose opcode is not found there is left out, but its
    // rank is used up, so the printed numbers can have gaps.
    if (address == 0) continue;
    // The share in thousandths of a percent, truncated.
    uint64_t share = uint64_t{g.count} * 100000 / total;
    char text[48];
    std::snprintf(text, sizeof text, " [%8X %2d.%03d%%]  ", g.count, static_cast<int>(share / 1000),
                  static_cast<int>(share % 1000));
    debug_printf("[%2d]", static_cast<int>(rank + 1));
    DisasmOptions opts;
    opts.annotation = text;
    debug_disassemble(address, opts);
  }
}

}  // namespace

const IoLog& io_log() { return g_io; }

void io_trace(uint32_t kind, uint32_t address, uint32_t value) {
  // The debugger's own probe reads are not the program's accesses.
  if (machine.bus.probe_mode) return;
  uint32_t a = address & kAddressMask;
  // Both ends of the logged range are included.
  if (a < g_io.low || a > g_io.high) return;
  g_io.ring[g_io.index & kIoLogMask] = {kind, a, value, machine.cpu.insn_pc()};
  ++g_io.index;
}

// Restores the address range only; recorded entries and the pending number stay.
void io_log_reset() {
  g_io.low = kIoLogDefaultLow;
  g_io.high = kIoLogDefaultHigh;
}

void command_break(std::string_view line) {
  MemoryBus& bus = machine.bus;
  CommandScanner s(line, 1);
  char kind = s.take();
  switch (kind) {
    case 'c':
      set_read_watch(Watch{});
      set_write_watch(Watch{});
      debug_out(" clear access break\n");
      return;
    case 'd': {
      bool bad = false;
      std::optional<int32_t> n = decimal_argument(s, bad);
      if (!n) return;
      // The delay must be at least 1: record_hit loads it into the countdown and raises attention
      // only when that is nonzero, so 0 would note the hit without ever stopping.
      bus.watch_delay = *n < 1 ? 1u : static_cast<uint32_t>(*n);
      break;
    }
    case 'a':
    case 'r':
    case 'w':
    case ' ': {
      bool bad = false;
      std::optional<uint32_t> st = address_argument(s, bad);
      if (bad) return;
      if (!st) {
        if (kind != ' ') return;  // "ba" without a range
        break;
      }
      // Both ends included; a single address watches the word there. The addresses are
      // the bus's 24 bits, so the end past the last byte still fits. A reversed range
      // would never hit: it is refused.
      Watch w{1, *st, *st + 2};
      if (s.separator(',')) {
        std::optional<uint32_t> ed = address_argument(s, bad);
        if (bad) return;
        if (!ed) {
          argument_error("the end of the range is missing");
          return;
        }
        if (*ed < *st) {
          argument_error("the end is below the start: st,ed with ed not below st");
          return;
        }
        w.hi = *ed + 1;
      }
      // The setters must be used rather than writing the bus fields, because they also recompute
      // the plain flags of every page; with stale flags, RAM accesses would stay on the fast path
      // and pass the watch by. With 'r' or 'w' the other watch is left as it was.
      if (kind != 'w') set_read_watch(w);
      if (kind != 'r') set_write_watch(w);
      break;
    }
    default: break;  // any other letter only shows the settings
  }
  show_watch_settings();
}

void command_io_log(std::string_view line) {
  CommandScanner s(line, 1);
  if (s.peek() == 's') {
    s.take();
    bool bad = false;
    std::optional<uint32_t> st = address_argument(s, bad);
    // An incomplete range leaves the old one in force.
    if (bad || !st || !s.separator(',')) return;
    std::optional<uint32_t> ed = address_argument(s, bad);
    if (!ed) return;
    // A reversed range would record nothing: it is refused.
    if (*ed < *st) {
      argument_error("the end is below the start: st,ed with ed not below st");
      return;
    }
    g_io.low = *st;
    g_io.high = *ed;
    if (*st != 0) debug_printf(" start io log %X..%X\n", *st, *ed);
    return;
  }
  uint32_t lines = kPageLines;
  bool bad = false;
  std::optional<int32_t> n = decimal_argument(s, bad);
  std::optional<int32_t> m;
  if (n && s.separator(',')) m = decimal_argument(s, bad);
  if (bad) return;
  if (n) {
    // n is how many slots to go back, m how many lines to show now. With n = 50 and no m, a full
    // ring shows distances 49 to 30 and leaves 30 pending for the next empty request.
    g_io_pending = clamp_count(*n, kIoLogSize);
    if (m) lines = *m < 1 ? kPageLines : static_cast<uint32_t>(*m);
  } else if (g_io_pending == 0) {
    g_io_pending = kPageLines;
  }
  show_io_pending(lines);
}

void show_history(int32_t count) {
  // A new count replaces whatever was left of an earlier request.
  g_history_pending = clamp_count(count, kTraceRingSize);
  show_history_pending();
}

void command_history(std::string_view line) {
  CommandScanner s(line, 1);
  bool bad = false;
  std::optional<int32_t> n = decimal_argument(s, bad);
  if (bad) return;
  if (n) {
    show_history(*n);
    return;
  }
  if (g_history_pending == 0) g_history_pending = kPageLines;
  show_history_pending();
}

void command_frequency(std::string_view line) {
  if (line.size() > 1 && line[1] == 'c') {
    // sizeof covers the whole table only because opcode_counts is visible here as an array, not a
    // pointer.
    std::memset(opcode_counts, 0, sizeof opcode_counts);
    return;
  }
  show_frequency_table();
}

void report_access_break() {
  const MemoryBus& bus = machine.bus;
  // Shows just the newest history entry and leaves nothing pending, so a following request without
  // a count starts afresh with the last 20.
  show_history(1);
  debug_out(" # access break! at [");
  // The kind is a letter set by the bus: r or w for a byte, R or W for a word or long. Without a
  // hit it is 0, and a blank is printed instead of a null character.
  debug_printf("%c] [%.8X] ", bus.watch_hit_kind ? static_cast<char>(bus.watch_hit_kind) : ' ', bus.watch_hit_address);
  std::string comment;
  data_comment(bus.watch_hit_address, comment);
  debug_out(comment + "\n");
  debug_disassemble(machine.cpu.pc);
}

}  // namespace koru
