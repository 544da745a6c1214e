// koru run: the system copy, the launcher's two requests, the console output mirrored
// from the DOS calls, standard input typed into the keyboard, the time limits.

#include "script/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/paths.h"
#include "cpu/em_trap.h"
#include "cpu/memory.h"
#include "io/io_key.h"
#include "machine/machine_state.h"
#include "storage/fat_volume.h"
#include "storage/host_drive.h"
#include "storage/sjis_name.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

ProgramRun* g_run = nullptr;

constexpr uint32_t kAsk = 0x60;
constexpr uint32_t kEnded = 0x61;
// The launcher's buffer: +0 the drive, +1 the file type, +2 the program's name, +128 the
// command line (length byte, text, NUL).
constexpr uint32_t kBufferBytes = 128 + 258;
constexpr std::size_t kMostCommandLine = 255;
constexpr std::size_t kMostProgramPath = 125;
// Larger than any SASI image Human68k uses.
constexpr std::uintmax_t kMostImageBytes = 512u << 20;

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// ---- emulated memory, read only where main memory is ----

bool in_ram(uint32_t a, uint32_t n) { return machine.ram && static_cast<uint64_t>(a) + n <= machine.ram_size; }
uint32_t word_at(uint32_t a) { return in_ram(a, 2) ? load_be16(host_ptr(a)) : 0; }
uint32_t long_at(uint32_t a) { return in_ram(a, 4) ? load_be32(host_ptr(a)) : 0; }

// A NUL-terminated string of the program's.
void output_string(ProgramRun& r, uint32_t a) {
  a &= 0xFFFFFF;
  uint32_t n = 0;
  while (in_ram(a + n, 1) && machine.ram[a + n] != 0) ++n;
  r.output(host_ptr(a), n);
}

void output_byte(ProgramRun& r, uint32_t c) {
  uint8_t b = static_cast<uint8_t>(c);
  r.output(&b, 1);
}

// Standard output and standard error: both are the console a program writes to.
bool console_handle(uint32_t h) { return h == 1 || h == 2; }

// The DOS calls that write to the console, with their arguments on the stack as the
// program pushed them.
void observe_dos_call(uint32_t function) {
  ProgramRun* r = g_run;
  if (!r || r->outcome() != ProgramRun::Outcome::kRunning) return;
  uint32_t sp = machine.cpu.regs[15] & 0xFFFFFF;
  switch (function) {
    case 0x02: output_byte(*r, word_at(sp)); break;  // _PUTCHAR code
    case 0x06: {                                     // _INPOUT code: $FE and $FF read
      uint32_t code = word_at(sp);
      if (code < 0xFE) output_byte(*r, code);
      break;
    }
    case 0x09: output_string(*r, long_at(sp)); break;  // _PRINT string
    case 0x1D:                                         // _FPUTC code, handle
      if (console_handle(word_at(sp + 2))) output_byte(*r, word_at(sp));
      break;
    case 0x1E:  // _FPUTS string, handle
      if (console_handle(word_at(sp + 4))) output_string(*r, long_at(sp));
      break;
    case 0x23:  // _CONCTRL mode: 0 one character, 1 a string; the others move and colour
      if (word_at(sp) == 0) output_byte(*r, word_at(sp + 2));
      if (word_at(sp) == 1) output_string(*r, long_at(sp + 2));
      break;
    case 0x40: {  // _WRITE handle, buffer, length
      uint32_t buffer = long_at(sp + 2) & 0xFFFFFF, length = long_at(sp + 6);
      if (console_handle(word_at(sp)) && in_ram(buffer, length)) r->output(host_ptr(buffer), length);
      break;
    }
    default: break;
  }
}

void serve_launcher(uint32_t command, uint32_t packet) {
  ProgramRun* r = g_run;
  if (!r) return;
  if (command == kAsk) r->answer_launcher(packet);
  if (command == kEnded) r->program_ended(long_at(packet + 18));
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool read_whole(const std::string& path, std::vector<uint8_t>& out, std::string& why) {
  std::error_code ec;
  std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    why = ec.message();
    return false;
  }
  if (size > kMostImageBytes) {
    why = "it is larger than any disk image";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

// 2026-01-01 00:00 in Human68k's packed date: KORU's files on the copy.
constexpr uint16_t kFileDate = (2026 - 1980) << 9 | 1 << 5 | 1;

std::string dos_error_text(int32_t code) {
  switch (code) {
    case -8: return "not enough memory";
    case -10:
    case -11: return "not an executable file Human68k can load";
    case -13: return "a name Human68k cannot use";
    default: return "DOS error " + std::to_string(code);
  }
}

}  // namespace

// ---- the system copy ----

SystemCopy::~SystemCopy() {
  if (!path_.empty()) std::remove(path_.c_str());
}

bool SystemCopy::make(const std::string& image, const std::string& koru_folder, std::string& why) {
  std::string ext = lower(fs::path(image).extension().string());
  if (ext == ".dim") {
    why = "a DIM image cannot be the system here: give a raw floppy image (.xdf) or a hard-disk image (.hdf)";
    return false;
  }
  hard_disk_ = ext == ".hdf";
  std::vector<uint8_t> bytes;
  if (!read_whole(image, bytes, why)) {
    why = "cannot read " + image + ": " + why;
    return false;
  }
  std::string volume_why;
  std::optional<FatVolume> volume = FatVolume::open(std::move(bytes), &volume_why);
  if (!volume) {
    why = image + " holds no Human68k volume: " + volume_why;
    return false;
  }
  for (const char* name : {"KORUDRV.SYS", "KORURUN.X"}) {
    std::vector<uint8_t> file;
    std::string file_why;
    if (!read_whole(koru_folder + "/" + name, file, file_why)) {
      why = "cannot read " + koru_folder + "/" + name + " (it is built beside koru): " + file_why;
      return false;
    }
    if (!volume->write({name}, file, 0, kFileDate, &why)) {
      why = "cannot add " + std::string(name) + " to the system's copy: " + why;
      return false;
    }
  }
  // The user's CONFIG.SYS with the host drive's driver loaded last; the batch file only
  // starts the launcher.
  std::string config;
  std::string find_why;
  if (std::optional<FatEntry> e = volume->find({"CONFIG.SYS"}, &find_why)) {
    std::vector<uint8_t> text;
    if (volume->read(*e, text, &find_why)) config.assign(text.begin(), text.end());
  }
  while (!config.empty() && (config.back() == 0x1A || config.back() == '\0')) config.pop_back();
  if (!config.empty() && config.back() != '\n') config += "\r\n";
  config += "DEVICE = \\KORUDRV.SYS\r\n";
  const std::string autoexec = "\\KORURUN.X\r\n";
  if (!volume->write({"CONFIG.SYS"}, std::vector<uint8_t>(config.begin(), config.end()), 0, kFileDate, &why) ||
      !volume->write({"AUTOEXEC.BAT"}, std::vector<uint8_t>(autoexec.begin(), autoexec.end()), 0, kFileDate, &why)) {
    why = "cannot change the system's copy: " + why;
    return false;
  }

  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/koru-run-XXXXXX" + (hard_disk_ ? ".hdf" : ".xdf");
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = ::mkstemps(buffer.data(), 4);
  if (fd < 0) {
    why = "cannot make the system's copy in the temporary folder: " + std::string(std::strerror(errno));
    return false;
  }
  path_ = buffer.data();
  const std::vector<uint8_t>& out = volume->image();
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bool closed = ::close(fd) == 0;
  if (done != out.size() || !closed) {
    why = "cannot write the system's copy " + path_;
    return false;
  }
  return true;
}

// ---- the run ----

ProgramRun::ProgramRun() = default;

ProgramRun::~ProgramRun() {
  if (stdin_flags_ >= 0) ::fcntl(0, F_SETFL, stdin_flags_);
  if (g_run == this) {
    g_run = nullptr;
    set_dos_observer(nullptr);
    set_host_program_service(nullptr);
  }
}

bool ProgramRun::prepare(const std::string& program, const std::vector<std::string>& arguments, uint64_t timeout_frames,
                         std::string& why) {
  program_ = program;
  timeout_ = timeout_frames;
  std::error_code ec;
  fs::path file = fs::absolute(program, ec);
  if (ec || !fs::is_regular_file(file, ec)) {
    outcome_ = Outcome::kNotFound;
    why = program + ": no such program";
    return false;
  }
  std::string name = file.filename().string();
  std::optional<std::string> sjis = utf8_to_sjis(name);
  if (!sjis || !human_name_fits(*sjis)) {
    outcome_ = Outcome::kNotStarted;
    why = program + ": Human68k cannot name this file (at most 18 + 3 characters Shift JIS can write)";
    return false;
  }
  program_sjis_ = *sjis;
  std::string ext = lower(file.extension().string());
  file_type_ = ext == ".x" || ext == ".r" || ext == ".z" ? 0 : 3;

  for (const std::string& a : arguments) {
    std::optional<std::string> s = utf8_to_sjis(a);
    if (!s) {
      outcome_ = Outcome::kNotStarted;
      why = "the argument \"" + a + "\" has characters Shift JIS cannot write";
      return false;
    }
    bool quote = s->empty() || s->find_first_of(" \t") != std::string::npos;
    if (!command_line_.empty()) command_line_ += ' ';
    command_line_ += quote ? "\"" + *s + "\"" : *s;
  }
  if (command_line_.size() > kMostCommandLine) {
    outcome_ = Outcome::kNotStarted;
    why = "the arguments are longer than Human68k's command line (255 bytes)";
    return false;
  }

  fs::path folder = fs::canonical(file.parent_path(), ec);
  fs::path here = fs::canonical(fs::current_path(ec), ec);
  std::vector<std::string> units{folder.string()};
  two_units_ = folder != here;
  if (two_units_) units.push_back(here.string());
  set_command_line_host_folders(units);
  std::vector<std::string> report;
  if (configure_host_drive(&report) != 0) {
    outcome_ = Outcome::kNotStarted;
    why = report.empty() ? "the program's folder cannot be offered to Human68k" : report.front();
    return false;
  }
  forget_host_drive_start();

  // Standard input is read without waiting; its flags are given back at the end (the
  // descriptor may be shared with the shell).
  input_open_ = !::isatty(0);
  if (input_open_) {
    stdin_flags_ = ::fcntl(0, F_GETFL);
    if (stdin_flags_ >= 0) ::fcntl(0, F_SETFL, stdin_flags_ | O_NONBLOCK);
  }
  g_run = this;
  set_dos_observer(observe_dos_call);
  set_host_program_service(serve_launcher);
  return true;
}

void ProgramRun::answer_launcher(uint32_t packet) {
  if (outcome_ != Outcome::kBooting) return;
  uint32_t buffer = long_at(packet + 18) & 0xFFFFFF;
  int first = host_drive_first_drive();
  if (first < 0) {
    outcome_ = Outcome::kNoSystem;
    message_ = "the host drive did not start: the system's CONFIG.SYS did not load KORUDRV.SYS";
    return;
  }
  if (!in_ram(buffer, kBufferBytes)) return;
  std::string path = std::string(1, static_cast<char>('A' + first)) + ":\\" + program_sjis_;
  if (path.size() > kMostProgramPath) return;
  uint8_t* b = host_ptr(buffer);
  std::memset(b, 0, kBufferBytes);
  b[0] = static_cast<uint8_t>(first + (two_units_ ? 1 : 0));
  b[1] = file_type_;
  std::memcpy(b + 2, path.data(), path.size());
  b[128] = static_cast<uint8_t>(command_line_.size());
  std::memcpy(b + 129, command_line_.data(), command_line_.size());
  store_be32(host_ptr(packet + 18), 0);
  outcome_ = Outcome::kRunning;
  started_ = frames_;
}

void ProgramRun::program_ended(uint32_t result) {
  if (outcome_ != Outcome::kRunning) return;
  int32_t code = static_cast<int32_t>(result);
  if (code >= 0) {
    outcome_ = Outcome::kExited;
    exit_code_ = code & 0xFF;
    return;
  }
  if (code == -2 || code == -3) {
    outcome_ = Outcome::kNotFound;
    message_ = program_ + ": Human68k did not find the program";
    return;
  }
  outcome_ = Outcome::kNotStarted;
  message_ = program_ + ": Human68k could not start it: " + dos_error_text(code);
}

bool ProgramRun::frame_completed() {
  ++frames_;
  std::fflush(stdout);
  switch (outcome_) {
    case Outcome::kBooting:
      if (frames_ < kBootFrames) return true;
      outcome_ = Outcome::kNoSystem;
      message_ = "the system did not come up within " + std::to_string(kBootFrames / kFramesPerSecond) +
                 " seconds of the machine's time (is it a Human68k system disk?)";
      return false;
    case Outcome::kRunning:
      feed_input();
      if (timeout_ == 0 || frames_ - started_ < timeout_) return true;
      outcome_ = Outcome::kTimedOut;
      message_ = program_ + " ran past the time limit of " + std::to_string(timeout_ / kFramesPerSecond) + " seconds";
      return false;
    default: return false;
  }
}

// ---- output ----

void ProgramRun::emit(std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stdout); }

// Shift JIS becomes UTF-8 character by character (CP932's reading; a byte that is no
// character becomes U+FFFD), and the console's CR LF a host line end.
void ProgramRun::output(const uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t c = bytes[i];
    if (pending_.empty() && sjis_lead(c)) {
      pending_.assign(1, static_cast<char>(c));
      continue;
    }
    std::string character = pending_ + static_cast<char>(c);
    pending_.clear();
    if (cr_pending_) {
      cr_pending_ = false;
      if (character == "\n") {
        emit("\n");
        continue;
      }
      emit("\r");
    }
    if (character == "\r") {
      cr_pending_ = true;
      continue;
    }
    if (character.size() == 1 && c < 0x80) {
      emit(character);
      continue;
    }
    std::optional<std::string> utf8 = sjis_to_utf8(character);
    emit(utf8 ? *utf8 : kReplacement);
  }
}

void ProgramRun::flush() {
  if (!pending_.empty()) emit(kReplacement);
  pending_.clear();
  if (cr_pending_) emit("\r");
  cr_pending_ = false;
  std::fflush(stdout);
}

// ---- input ----

// What standard input has brought so far, as Shift JIS: UTF-8 characters converted one
// by one (one that Shift JIS cannot write becomes '?'), the line ends (LF, CR LF) as the
// Enter key's CR. The characters are typed as the keyboard takes them.
void ProgramRun::feed_input() {
  while (input_open_) {
    char chunk[256];
    ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    if (n <= 0) {
      // The end of standard input: Human68k's end of file, CTRL-Z, is typed after the rest.
      input_open_ = false;
      input_ += "\x1A\r";
      break;
    }
    input_raw_.append(chunk, static_cast<std::size_t>(n));
    std::size_t i = 0;
    while (i < input_raw_.size()) {
      uint8_t c = static_cast<uint8_t>(input_raw_[i]);
      std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (i + len > input_raw_.size()) break;  // the rest comes with the next read
      std::string_view ch(input_raw_.data() + i, len);
      i += len;
      if (ch == "\n") {
        if (!input_cr_) input_ += '\r';
        input_cr_ = false;
        continue;
      }
      input_cr_ = ch == "\r";
      if (len == 1) {
        input_ += ch;
        continue;
      }
      std::optional<std::string> sjis = utf8_to_sjis(ch);
      input_ += sjis ? *sjis : "?";
    }
    input_raw_.erase(0, i);
  }
  std::size_t typed = 0;
  while (typed < input_.size() && type_character_now(static_cast<uint8_t>(input_[typed]))) ++typed;
  input_.erase(0, typed);
}

}  // namespace koru
