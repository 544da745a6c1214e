// The console debugger's command loop and commands (step, run, registers, dumps, listing,
// the log file) and attach_debugger, which hooks it into the machine.

#include "debugger/debugger.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/init.h"
#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "app/register_dump.h"
#include "base/paths.h"
#include "base/startup_log.h"
#include "base/user_file.h"
#include "cpu/mc68_etc.h"
#include "cpu/memory.h"
#include "debugger/acc_break.h"
#include "debugger/comment_list.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"
#include "platform/front_end.h"
#include "platform/host.h"

namespace koru {
namespace {

constexpr uint32_t kAddressMask = 0xFFFFFF;
constexpr uint32_t kAddressLimit = 0x1000000;
constexpr size_t kMaxLine = 1000;
constexpr const char* kLogStart = "//START LOG//";
constexpr uint32_t kDumpDefaultLength = 128;
constexpr uint32_t kListingLines = 8;
constexpr uint32_t kMostListingLines = 20;
// "n" and "u" let the host handle its events this often, so that the user can stop a run
// that never gets there (the close box or "AC plug").
constexpr uint32_t kStepsPerPump = 8192;

constexpr const char* kHelp[] = {
    "?        ( デバッガヘルプ\n",
    "exit     (デバッガの終了\n",
    "ba st,ed (set break アクセスブレーク。範囲指定\n",
    "br st,ed (set break リードブレーク。範囲指定\n",
    "bw st,ed (set break ライトブレーク。範囲指定\n",
    "bd delay (ブレーク後の遅延設定\n",
    "bc       (アクセスブレークを解除\n",
    "b        (アクセスブレークの設定を表示\n",
    "ds st,ed (メモリ表示 db/dw/dl 0,ffffff\n",
    "r        (レジスタ表示モード切り替え\n",
    "r rn,num (レジスタの値を変更\n",
    "         (rn: d0-d7 a0-a7 pc sr ssp usp\n",
    "s st     (step from st \n",
    "s        (step\n",
    "g        (run \n",
    "u adr    (run until adr \n",
    "n        (run until rts/rtr/rte\n",
    "l st,num (逆アセンブル表示\n",
    "h        (pc 実行履歴表示\n",
    "is st,ed (ioアクセスの記録範囲を設定\n",
    "i        (ioアクセス履歴表示\n",
    "f        (ログファイルモード設定\n",
    "t        (インストラクション実行頻度表示\n",
    "tc       (実行頻度表を初期化する\n",
    "st,ed    (a range whose end ed is below its start st is an error; addresses are 24 bits\n",
    "\\n       (repeat\n",
};

struct DebuggerState {
  bool running = false;
  HostServices* host = nullptr;
  DebugConsole* console = nullptr;
  FilePtr log;
  char last_command = '?';  // the command letter an empty line repeats; 0 for none
  bool register_display = false;
  char dump_size = 'b';
  uint32_t dump_end = 0;
  std::optional<uint32_t> listing_start;  // PC at the last bare "l"
  uint32_t listing_next = 0;              // the address after its last line
  std::optional<uint32_t> previous_pc;
};

DebuggerState g;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string quoted(std::string_view w) {
  std::string q(1, '\'');
  q.append(w);
  q += '\'';
  return q;
}

void log_only(std::string_view text) {
  if (g.log) std::fwrite(text.data(), 1, text.size(), g.log.get());
}

// ---- registers ----

void show_registers() {
  const CpuState& c = machine.cpu;
  bool supervisor = (c.sys & kSrS) != 0;
  uint32_t ssp = supervisor ? c.regs[15] : c.ssp;
  uint32_t usp = supervisor ? c.usp : c.regs[15];
  const uint32_t* r = c.regs;
  debug_printf(" PC[%08X] SR[%04X]     SSP[%08X] USP[%08X]\n", c.pc, c.sr(), ssp, usp);
  debug_printf(" D[%08X %08X %08X %08X - %08X %08X %08X %08X \n", r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
  debug_printf(" A[%08X %08X %08X %08X - %08X %08X %08X %08X \n", r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15]);
}

// The registers "r rn,v" changes, as the display shows them.
enum class RegisterKind { kData, kAddress, kPc, kSr, kSsp, kUsp };

struct RegisterName {
  RegisterKind kind;
  uint32_t number;
};

constexpr const char* kRegisterUsage = "usage: r, or r rn,value with rn one of d0-d7 a0-a7 pc sr ssp usp";

std::optional<RegisterName> register_named(std::string_view name) {
  if (name == "pc") return RegisterName{RegisterKind::kPc, 0};
  if (name == "sr") return RegisterName{RegisterKind::kSr, 0};
  if (name == "ssp") return RegisterName{RegisterKind::kSsp, 0};
  if (name == "usp") return RegisterName{RegisterKind::kUsp, 0};
  if (name.size() == 2 && (name[0] == 'd' || name[0] == 'a') && name[1] >= '0' && name[1] <= '7') {
    return RegisterName{name[0] == 'd' ? RegisterKind::kData : RegisterKind::kAddress,
                        static_cast<uint32_t>(name[1] - '0')};
  }
  return std::nullopt;
}

// "r rn,v": an unknown register, a missing value or one that is no hexadecimal number
// of the register's width is an error and changes nothing.
void set_register(CommandScanner& s) {
  std::string_view name = s.word();
  std::optional<RegisterName> r = register_named(name);
  if (!r) {
    argument_error(name.empty() ? std::string(kRegisterUsage) : std::string("unknown register ").append(quoted(name)));
    return;
  }
  if (!s.separator(',')) {
    argument_error(kRegisterUsage);
    return;
  }
  bool bad = false;
  std::optional<uint32_t> v;
  if (r->kind == RegisterKind::kPc) {
    v = address_argument(s, bad);
  } else {
    v = hex_argument(s, bad, r->kind == RegisterKind::kSr ? 0xFFFF : 0xFFFFFFFF);
  }
  if (bad) return;
  if (!v) {
    argument_error("a value for " + std::string(name) + " is missing");
    return;
  }
  CpuState& c = machine.cpu;
  bool supervisor = (c.sys & kSrS) != 0;
  switch (r->kind) {
    case RegisterKind::kData: c.regs[r->number] = *v; break;
    case RegisterKind::kAddress: c.regs[8 + r->number] = *v; break;
    case RegisterKind::kPc: c.pc = *v; break;
    case RegisterKind::kSr: set_sr(*v); break;  // the stacks switch when S changes
    case RegisterKind::kSsp: (supervisor ? c.regs[15] : c.ssp) = *v; break;
    case RegisterKind::kUsp: (supervisor ? c.usp : c.regs[15]) = *v; break;
  }
  show_registers();
}

void command_registers(std::string_view line) {
  CommandScanner s(line, 1);
  s.skip_blanks();
  if (!s.at_end()) {
    set_register(s);
    return;
  }
  g.register_display = !g.register_display;
  if (g.register_display) show_registers();
  g.last_command = 'r';
}

// ---- running ----

void step_once() {
  g.previous_pc = machine.cpu.pc;
  run_frame_slice(1);
}

bool stop_requested() { return (run_flags_load() & kRunLeave) != 0; }

void command_step(std::string_view line) {
  if (line[0] == 's') {
    CommandScanner s(line, 1);
    bool bad = false;
    std::optional<uint32_t> a = address_argument(s, bad);
    if (bad) return;
    if (a) machine.cpu.pc = *a;
  }
  step_once();
  show_history(1);
  if (g.register_display) show_registers();
  debug_disassemble(machine.cpu.pc);
}

// Steps until `reached` holds before the next instruction, the stop request is raised or
// the user stops the machine from the main window.
// The frame limit of the run (koru --frames): true, after saying so, once it is reached.
bool frame_limit_reached() {
  if (!g.host->frame_limit_reached()) return false;
  debug_out(" frame limit reached: the machine runs no further\n");
  return true;
}

// A step that completed a frame: it counts as the loop counts it, so that the frame
// limit ends these runs too. False when the host wants no further frames.
bool count_frame() {
  if (!take_service(kServiceFrameDone)) return true;
  run_flags_clear(kRunService);
  return g.host->frame_completed();
}

// Steps until `reached` holds before the next instruction, the stop request is raised,
// the frame limit is reached or the user stops the machine from the main window.
template <typename Reached>
void run_until(Reached reached) {
  HostServices& host = *g.host;
  if (frame_limit_reached()) return;
  host.raise_main_window();
  main_dialog().stop_request = 0;
  step_once();
  bool frames_left = count_frame();
  for (uint32_t steps = 1; frames_left && !stop_requested() && !reached(); ++steps) {
    if (steps % kStepsPerPump == 0 && (!host.pump_events() || main_dialog().stop_request != 0)) break;
    step_once();
    frames_left = count_frame();
  }
  host.focus_console();
  if (!frames_left) frame_limit_reached();
  if (g.previous_pc) debug_disassemble(*g.previous_pc);
  debug_out("break!\n");
  debug_disassemble(machine.cpu.pc);
}

bool at_return() {
  uint32_t word = probe_read16(machine.cpu.pc).value;
  return word == 0x4E73 || word == 0x4E75 || word == 0x4E77;  // rte, rts, rtr
}

void command_until(std::string_view line) {
  CommandScanner s(line, 1);
  bool bad = false;
  std::optional<uint32_t> target = address_argument(s, bad);
  if (!target) return;
  uint32_t address = *target;
  run_until([address] { return (machine.cpu.pc & kAddressMask) == address; });
}

void command_go() {
  HostServices& host = *g.host;
  if (frame_limit_reached()) return;
  host.raise_main_window();
  emulation_loop(host, 0);
  host.focus_console();
  frame_limit_reached();
}

// ---- memory ----

void command_dump(std::string_view line) {
  CommandScanner s(line, 1);
  char size = g.dump_size;
  if (!s.at_end() && !is_blank(s.peek()) && !is_digit(s.peek())) size = s.take();
  uint32_t start = g.dump_end & kAddressMask;
  uint32_t end;
  bool bad = false;
  if (std::optional<uint32_t> st = address_argument(s, bad)) {
    start = *st;
    std::optional<uint32_t> ed;
    if (s.separator(',')) ed = address_argument(s, bad);
    if (bad) return;
    if (ed && *ed < start) {
      argument_error("the end is below the start: st,ed with ed not below st");
      return;
    }
    end = ed ? *ed : start + kDumpDefaultLength;
  } else {
    if (bad) return;
    end = start + kDumpDefaultLength;
  }
  // The default length stops at the end of the address space.
  end = std::min(end, kAddressLimit);
  uint32_t width = size == 'w' ? 2 : size == 'l' ? 4 : 1;
  if (width > 1) start &= ~1u;
  g.dump_size = size;
  g.dump_end = end;

  char text[16];
  for (uint32_t a = start; a < end;) {
    std::string row;
    std::snprintf(text, sizeof text, "\n%06X:", a);
    row += text;
    for (uint32_t i = 0; i < 16 && a < end; i += width, a += width) {
      if (width == 1) {
        std::snprintf(text, sizeof text, " %02X", probe_read8(a).value & 0xFF);
      } else if (width == 2) {
        std::snprintf(text, sizeof text, " %04X", probe_read16(a).value & 0xFFFF);
      } else {
        std::snprintf(text, sizeof text, " %08X", probe_read32(a).value);
      }
      row += text;
    }
    debug_out(row);
  }
  debug_out("\n");
  debug_disassemble(machine.cpu.pc);
}

void command_listing(std::string_view line) {
  CommandScanner s(line, 1);
  uint32_t start;
  uint32_t lines = kListingLines;
  bool bad = false;
  std::optional<uint32_t> st = address_argument(s, bad);
  if (bad) return;
  if (st) {
    start = *st;
    if (s.separator(',')) {
      std::optional<uint32_t> n = hex_argument(s, bad);
      if (bad) return;
      if (n) lines = std::min(*n, kMostListingLines);
    }
  } else {
    // A bare "l" again at the same PC continues where the last one ended.
    uint32_t pc = machine.cpu.pc & kAddressMask;
    if (g.listing_start == pc) {
      start = g.listing_next;
    } else {
      g.listing_start = pc;
      start = pc;
    }
  }
  uint32_t a = start & ~1u;
  for (uint32_t i = 0; i < lines; ++i) a = debug_disassemble(a);
  if (!st) g.listing_next = a;
}

// ---- log file ----

void command_log() {
  if (g.log) {
    g.log.reset();
    debug_out("LOG FILE <OFF>\n");
    return;
  }
  // A new log replaces only an earlier one (its first line is the start mark).
  std::string target;
  std::string reason;
  FilePtr f;
  if (may_write_over("debug.log", {"the debugger log", kLogStart}, target, reason)) {
    f.reset(std::fopen(target.c_str(), "w+"));
    if (!f) reason = std::strerror(errno);
  }
  if (!f) {
    debug_out("fail log!\n");
    debug_out(" debug.log: " + reason + "\n");
    return;
  }
  debug_out("LOG FILE <ON>\n");
  g.log = std::move(f);
  debug_out(std::string(kLogStart) + "\n");
}

void command_help() {
  for (const char* line : kHelp) debug_out(line);
}

// ---- the command loop ----

void execute(std::string_view line) {
  switch (line[0]) {
    case '?':
      command_help();
      g.last_command = '?';
      break;
    case 'b':
      command_break(line);
      g.last_command = 'b';
      break;
    case 'd':
      command_dump(line);
      g.last_command = 'd';
      break;
    case 'f': command_log(); break;
    case 'g':
      command_go();
      g.last_command = 's';
      break;
    case 'h':
      command_history(line);
      g.last_command = 'h';
      break;
    case 'i':
      command_io_log(line);
      g.last_command = 'i';
      break;
    case 'l':
      command_listing(line);
      g.last_command = 'l';
      break;
    case 'n':
      run_until(at_return);
      g.last_command = 'n';
      break;
    case 'r': command_registers(line); break;
    case 's':
    case ' ':
    case '\t':
      command_step(line);
      g.last_command = 's';
      break;
    case 't':
      command_frequency(line);
      g.last_command = 0;  // an empty line does nothing after t
      break;
    case 'u':
      command_until(line);
      g.last_command = 's';
      break;
    default: break;  // any other first letter is ignored
  }
}

// Returns false when the machine did not start.
bool command_loop() {
  debug_out("-- KORU DEBUGGER --\n");
  debug_out(" initialize...");
  if (machine_startup() != 0) return false;
  debug_out("..");
  load_comment_list("", program_paths().exe_folder);
  debug_out("Ok\n");

  std::string line;
  for (;;) {
    log_only(">");
    if (!g.console->read_line(">", line)) break;
    // A script written on another system may end its lines with a carriage return.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    log_only(line + "\n");
    for (char& ch : line) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    if (line.empty() && g.last_command != 0) line = g.last_command;
    if (line.starts_with("exit")) break;
    if (!line.empty()) execute(line);
    if (stop_requested()) {
      report_access_break();
      run_flags_clear(kRunLeave);
    }
    if (g.log) std::fflush(g.log.get());
  }
  machine_shutdown();
  free_comment_list();
  g.log.reset();
  return true;
}

}  // namespace

void CommandScanner::skip_blanks() {
  while (!at_end() && is_blank(line_[pos_])) ++pos_;
}

bool CommandScanner::literal(std::string_view text) {
  if (line_.substr(pos_).starts_with(text)) {
    pos_ += text.size();
    return true;
  }
  return false;
}

bool CommandScanner::separator(char c) {
  skip_blanks();
  if (peek() != c) return false;
  ++pos_;
  return true;
}

std::optional<uint32_t> CommandScanner::hex() {
  skip_blanks();
  if (literal("0x") && hex_digit(peek()) < 0) pos_ -= 2;  // "0x" without digits is the number 0
  if (hex_digit(peek()) < 0) return std::nullopt;
  uint64_t value = 0;
  for (int d; (d = hex_digit(peek())) >= 0; ++pos_) value = std::min<uint64_t>(value << 4 | d, 0xFFFFFFFF);
  return static_cast<uint32_t>(value);
}

std::optional<int32_t> CommandScanner::decimal() {
  skip_blanks();
  size_t start = pos_;
  bool negative = false;
  if (peek() == '-' || peek() == '+') negative = take() == '-';
  std::optional<uint32_t> magnitude = unsigned_decimal_here();
  if (!magnitude) {
    pos_ = start;
    return std::nullopt;
  }
  int64_t v = negative ? -int64_t{*magnitude} : int64_t{*magnitude};
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

std::optional<uint32_t> CommandScanner::unsigned_decimal() {
  skip_blanks();
  return unsigned_decimal_here();
}

std::optional<uint32_t> CommandScanner::unsigned_decimal_here() {
  if (!is_digit(peek())) return std::nullopt;
  uint64_t value = 0;
  for (; is_digit(peek()); ++pos_) value = std::min<uint64_t>(value * 10 + (peek() - '0'), 0xFFFFFFFF);
  return static_cast<uint32_t>(value);
}

std::string_view CommandScanner::word() {
  skip_blanks();
  size_t start = pos_;
  while (!at_end() && !is_blank(line_[pos_]) && line_[pos_] != ',') ++pos_;
  return line_.substr(start, pos_ - start);
}

namespace {

// A whole word in hexadecimal, saturating above 36 bits; nullopt when any character is
// no digit. "0x" alone is the number 0, as the console always took it.
std::optional<uint64_t> parse_hex(std::string_view w) {
  if (w.starts_with("0x")) w.remove_prefix(2);
  uint64_t value = 0;
  for (char c : w) {
    int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    value = std::min<uint64_t>(value << 4 | static_cast<uint64_t>(d), uint64_t{1} << 36);
  }
  return value;
}

}  // namespace

void argument_error(std::string_view text) {
  std::string line(1, ' ');
  line.append(text);
  line += '\n';
  debug_out(line);
}

std::optional<uint32_t> hex_argument(CommandScanner& s, bool& bad, uint64_t most) {
  std::string_view w = s.word();
  if (w.empty()) return std::nullopt;
  std::optional<uint64_t> v = parse_hex(w);
  if (!v) {
    argument_error(quoted(w).append(" is not a hexadecimal number"));
  } else if (*v > most) {
    char text[64];
    std::snprintf(text, sizeof text, " is larger than %llX", static_cast<unsigned long long>(most));
    argument_error(quoted(w).append(text));
  } else {
    return static_cast<uint32_t>(std::min<uint64_t>(*v, 0xFFFFFFFF));
  }
  bad = true;
  return std::nullopt;
}

std::optional<uint32_t> address_argument(CommandScanner& s, bool& bad) {
  std::optional<uint32_t> v = hex_argument(s, bad);
  if (v) *v &= kAddressMask;
  return v;
}

std::optional<int32_t> decimal_argument(CommandScanner& s, bool& bad) {
  std::string_view w = s.word();
  if (w.empty()) return std::nullopt;
  CommandScanner number(w);
  std::optional<int32_t> v = number.decimal();
  if (v && number.at_end()) return v;
  argument_error(quoted(w).append(" is not a decimal number"));
  bad = true;
  return std::nullopt;
}

bool debugger_running() { return g.running; }

void attach_debugger() {
  attach_disassemblers();
  set_io_access_observer(io_trace);
  add_reset_step(io_log_reset);
}

void debug_out(std::string_view text) {
  if (g.console) g.console->write(text);
  log_only(text);
}

void debug_printf(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  debug_out(buf);
}

uint32_t debug_disassemble(uint32_t address, DisasmOptions opts) {
  opts.current_pc = machine.cpu.pc;
  opts.previous_pc = g.previous_pc;
  std::string line;
  uint32_t next = disassemble_line(address, line, opts);
  debug_out(line);
  return next;
}

bool run_debugger(HostServices& host) {
  if (g.running || front_end().machine_active) {
    write_register_dump();
    return true;
  }
  DebugConsole* console = host.debug_console();
  if (!console) return false;

  g = DebuggerState{};
  g.running = true;
  g.host = &host;
  g.console = console;
  front_end().machine_active = 1;
  main_dialog().debugger_console = 1;
  // A watch stops the run at least one instruction after its hit.
  if (machine.bus.watch_delay == 0) machine.bus.watch_delay = 1;

  bool started = command_loop();

  front_end().machine_active = 0;
  main_dialog().debugger_console = 0;
  g.console = nullptr;
  g.running = false;
  write_config();  // whenever the debugger ends, also after a failed start-up
  return started;
}

}  // namespace koru
