// Reading and writing the configuration file: the key table of every option, the line
// parser, and applying the settings to the machine.

#include "app/load_cfg.h"

#include "cpu/em_trap.h"
#include "cpu/mc68_ini.h"
#include "platform/front_end.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/startup_log.h"
#include "base/user_file.h"
#include "io/io_joy.h"
#include "io/io_midi.h"
#include "machine/joystick_map.h"
#include "machine/machine_state.h"
#include "platform/host.h"
#include "sound/io_fm.h"
#include "storage/host_drive.h"
#include "storage/io_disk.h"

namespace koru {
namespace {

// A text option inside the machine record, seen through its capacity.
struct TextField {
  char* data;
  std::size_t size;  // including the terminating zero

  std::string_view view() const { return std::string_view(data, ::strnlen(data, size)); }
  // A value that does not fit is not taken: a shortened path names another file.
  void set(std::string_view value) const {
    if (value.size() >= size) return;
    std::memcpy(data, value.data(), value.size());
    data[value.size()] = '\0';
  }
};

template <std::size_t N>
TextField field(FixedString<N>& s) {
  return {s.data, N};
}

enum class Kind {
  kImage,       // one word: a floppy drive's image
  kRestOfLine,  // the rest of the line, spaces included
  kWord,        // one word; none leaves the text empty
  kNumber,      // a decimal integer
  kReverb,      // a decimal integer, the reverb factor in hundredths
  kJoyMap,      // a joystick port's controller map (host/joystick_map.h), the port in `drive`
  kEnd,
};

struct Key {
  std::string_view name;
  Kind kind;
  int32_t Options::*number = nullptr;
  TextField (*text)() = nullptr;
  int drive = 0;  // the floppy drive of an image, the joystick port of a controller map
};

Options& opt() { return machine.options; }

template <int N>
TextField host_folder_field() {
  return field(opt().hostdir[N]);
}

// In the order the file is written; a line is decided by the first key it begins with.
const Key kKeys[] = {
    {"FD0:", Kind::kImage, nullptr, [] { return field(machine.floppy[0].image_name); }, 0},
    {"FD1:", Kind::kImage, nullptr, [] { return field(machine.floppy[1].image_name); }, 1},
    {"FD2:", Kind::kImage, nullptr, [] { return field(machine.floppy[2].image_name); }, 2},
    {"FD3:", Kind::kImage, nullptr, [] { return field(machine.floppy[3].image_name); }, 3},
    {"EXT:", Kind::kRestOfLine, nullptr, [] { return field(opt().ext); }},
    {"FDNUM:", Kind::kNumber, &Options::fdnum},
    {"SPEED:", Kind::kNumber, &Options::speed},
    {"CRT:", Kind::kNumber, &Options::crt},
    {"FRAME:", Kind::kNumber, &Options::frame},
    {"MINCLOCK:", Kind::kNumber, &Options::minclock},
    {"MAXCLOCK:", Kind::kNumber, &Options::maxclock},
    {"AUTOSIZE:", Kind::kNumber, &Options::autosize},
    {"SEL15BPP:", Kind::kNumber, &Options::sel15bpp},
    {"BPPREG:", Kind::kNumber, &Options::bppreg},
    {"DDRAW:", Kind::kNumber, &Options::ddraw},
    {"JOY0:", Kind::kNumber, &Options::joy0},
    {"JOY1:", Kind::kNumber, &Options::joy1},
    {"JOYOUT:", Kind::kNumber, &Options::joyout},
    {"FPU:", Kind::kNumber, &Options::fpu},
    {"MEMSIZE:", Kind::kNumber, &Options::memsize},
    {"CPUTIMING:", Kind::kNumber, &Options::cputiming},
    {"PAL:", Kind::kNumber, &Options::pal},
    {"PRIORITY:", Kind::kNumber, &Options::priority},
    {"VSYNC:", Kind::kNumber, &Options::vsync},
    {"WARNVIRUS:", Kind::kNumber, &Options::warnvirus},
    {"PERFORM:", Kind::kNumber, &Options::perform},
    {"VRAM_SIZE:", Kind::kNumber, &Options::vram_size},
    {"GPRIORITY:", Kind::kNumber, &Options::gpriority},
    {"BACKG:", Kind::kNumber, &Options::backg},
    {"EJECT:", Kind::kNumber, &Options::eject},
    {"MOUSE:", Kind::kNumber, &Options::mouse},
    {"KEY:", Kind::kNumber, &Options::key},
    {"IME:", Kind::kNumber, &Options::ime},
    {"WAV:", Kind::kNumber, &Options::wav},
    {"MIDI:", Kind::kNumber, &Options::midi},
    {"FM:", Kind::kNumber, &Options::fm},
    {"FMWAIT1:", Kind::kNumber, &Options::fmwait1},
    {"FMWAIT2:", Kind::kNumber, &Options::fmwait2},
    {"FMSAMPLE:", Kind::kNumber, &Options::fmsample},
    {"FMOPM:", Kind::kNumber, &Options::fmopm},
    {"FMADPCM:", Kind::kNumber, &Options::fmadpcm},
    {"FMBETW:", Kind::kNumber, &Options::fmbetw},
    {"FMPCMBUF:", Kind::kNumber, &Options::fmpcmbuf},
    {"FMLATE:", Kind::kNumber, &Options::fmlate},
    {"FMREV:", Kind::kReverb, &Options::fmrev},
    {"FMPCM8:", Kind::kNumber, &Options::fmpcm8},
    {"FMVOL:", Kind::kNumber, &Options::fmvol},
    {"WINFD:", Kind::kNumber, &Options::winfd},
    {"FONT:", Kind::kWord, nullptr, [] { return field(opt().font); }},
    {"WINFONT:", Kind::kRestOfLine, nullptr, [] { return field(opt().winfont); }},
    {"LONGNAME:", Kind::kNumber, &Options::longname},
    {"NMIDEBUG:", Kind::kNumber, &Options::nmidebug},
    {"MIDIPORT:", Kind::kRestOfLine, nullptr, [] { return field(opt().midiport); }},
    {"JOYMAP0:", Kind::kJoyMap, nullptr, nullptr, 0},
    {"JOYMAP1:", Kind::kJoyMap, nullptr, nullptr, 1},
    {"HOSTDIR0:", Kind::kRestOfLine, nullptr, host_folder_field<0>},
    {"HOSTDIR1:", Kind::kRestOfLine, nullptr, host_folder_field<1>},
    {"HOSTDIR2:", Kind::kRestOfLine, nullptr, host_folder_field<2>},
    {"HOSTDIR3:", Kind::kRestOfLine, nullptr, host_folder_field<3>},
    {"HOSTDIR4:", Kind::kRestOfLine, nullptr, host_folder_field<4>},
    {"HOSTDIR5:", Kind::kRestOfLine, nullptr, host_folder_field<5>},
    {"HOSTDIR6:", Kind::kRestOfLine, nullptr, host_folder_field<6>},
    {"HOSTDIR7:", Kind::kRestOfLine, nullptr, host_folder_field<7>},
    {"HOSTDIR8:", Kind::kRestOfLine, nullptr, host_folder_field<8>},
    {"HOSTDIR9:", Kind::kRestOfLine, nullptr, host_folder_field<9>},
    {"HOSTDIR10:", Kind::kRestOfLine, nullptr, host_folder_field<10>},
    {"HOSTDIR11:", Kind::kRestOfLine, nullptr, host_folder_field<11>},
    {"HOSTDIR12:", Kind::kRestOfLine, nullptr, host_folder_field<12>},
    {"HOSTDIR13:", Kind::kRestOfLine, nullptr, host_folder_field<13>},
    {"HOSTDIR14:", Kind::kRestOfLine, nullptr, host_folder_field<14>},
    {"HOSTDIR15:", Kind::kRestOfLine, nullptr, host_folder_field<15>},
    {"HOSTDIR16:", Kind::kRestOfLine, nullptr, host_folder_field<16>},
    {"HOSTDIR17:", Kind::kRestOfLine, nullptr, host_folder_field<17>},
    {"HOSTDIR18:", Kind::kRestOfLine, nullptr, host_folder_field<18>},
    {"HOSTDIR19:", Kind::kRestOfLine, nullptr, host_folder_field<19>},
    {"HOSTDIR20:", Kind::kRestOfLine, nullptr, host_folder_field<20>},
    {"HOSTDIR21:", Kind::kRestOfLine, nullptr, host_folder_field<21>},
    {"HOSTDIR22:", Kind::kRestOfLine, nullptr, host_folder_field<22>},
    {"HOSTDIR23:", Kind::kRestOfLine, nullptr, host_folder_field<23>},
    {"HOSTDIR24:", Kind::kRestOfLine, nullptr, host_folder_field<24>},
    {"HOSTDIR25:", Kind::kRestOfLine, nullptr, host_folder_field<25>},
    {"SYSTEM:", Kind::kRestOfLine, nullptr, [] { return field(opt().system); }},
    {"END:", Kind::kEnd},
};

// Longer than any text option, so that a value too long for its option is recognised.
constexpr std::size_t kKeptLineLength = 2 * kImagePathSize;

// Reads one line without its line end (LF or CR LF); of a longer line only the first
// kKeptLineLength characters are kept. False at the end of the file.
bool read_line(std::FILE* f, std::string& line) {
  line.clear();
  int c = std::getc(f);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::getc(f)) {
    if (line.size() < kKeptLineLength) line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view skip_spaces(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  return s;
}

// The first word after leading white space; empty when there is none.
std::string_view first_word(std::string_view s) {
  s = skip_spaces(s);
  std::size_t n = 0;
  while (n < s.size() && !is_space(s[n])) ++n;
  return s.substr(0, n);
}

// A decimal integer after leading white space, as "%d" reads it; false when none is
// there or it does not fit.
bool parse_int(std::string_view s, int32_t& out) {
  s = skip_spaces(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc()) return false;
  out = value;
  return true;
}

double reverb_factor(int32_t hundredths) { return hundredths / 100.0; }

struct ReadContext {
  std::string_view command_line_image;
};

// False when the line ends the file.
bool apply_line(std::string_view line, const ReadContext& ctx) {
  for (const Key& key : kKeys) {
    if (!line.starts_with(key.name)) continue;
    std::string_view value = line.substr(key.name.size());
    switch (key.kind) {
      case Kind::kImage: {
        std::string_view word = first_word(value);
        if (!word.empty()) key.text().set(word);
        // The image named on the command line wins over the file's.
        if (key.drive == 0 && !ctx.command_line_image.empty()) key.text().set(ctx.command_line_image);
        break;
      }
      case Kind::kRestOfLine: key.text().set(value); break;
      case Kind::kWord: key.text().set(first_word(value)); break;
      case Kind::kNumber: parse_int(value, opt().*key.number); break;
      case Kind::kReverb:
        if (parse_int(value, opt().*key.number)) opt().fm_reverb = reverb_factor(opt().*key.number);
        break;
      case Kind::kJoyMap:
        // What cannot be read keeps its default, and the start-up log says so.
        if (!parse_joystick_map(value, opt().joymap[key.drive])) {
          append_log(std::string(key.name) + " items not understood, their defaults are used: " + std::string(value));
        }
        break;
      case Kind::kEnd: return false;
    }
    return true;
  }
  return true;  // no known key: skipped
}

// What follows the marker on the first line of a file KORU writes.
constexpr const char* kConfigTitle = " option setting.";

// Far more than every key takes; the rest of a longer file is not read.
constexpr std::size_t kMostConfigBytes = 1 << 20;

// A file taken for settings whose first line lacks the marker (a hand-written "FPU:1"):
// none of its lines is used, which the user is told, with what the line must be. It is
// never written over, and shutdown does not name it again.
void say_not_a_config(const std::string& path, std::string_view first) {
  std::string shown;
  for (char c : first.substr(0, 40)) shown += c >= 0x20 && c < 0x7F ? c : '?';
  if (first.size() > 40) shown += "...";
  std::string text = "koru: the settings file " + path + " is not used: its first line must begin with \"" +
                     kConfigMarker + "\" (as in \"" + kConfigMarker + kConfigTitle + "\"), and it is \"" + shown +
                     "\"; the file is left as it is";
  protect_file(path);
  append_log(text);
  std::fprintf(stderr, "%s\n", text.c_str());
}

// The text of a configuration file, when its first line marks it as one; the first line
// has been read. A file that exists but cannot be read is reported and kept from being
// replaced.
FilePtr open_config(const std::string& path, std::string& text) {
  UserFileRead r = read_user_file(path, kMostConfigBytes);
  if (r.status == UserFileRead::kFailed) report_unreadable(path, "the settings file", r.reason);
  if (r.status != UserFileRead::kRead || r.data.empty()) return nullptr;
  text = std::move(r.data);
  FilePtr f(::fmemopen(text.data(), text.size(), "rb"));
  std::string first;
  if (!f || !read_line(f.get(), first)) return nullptr;
  if (!first.starts_with(kConfigMarker)) {
    say_not_a_config(path, first);
    return nullptr;
  }
  return f;
}

void read_keyboard_type() {
  KeyboardType k = host_devices().keyboard_type();
  char text[96];
  std::snprintf(text, sizeof text, "keyboard type: %d , subtype %d, Fkey %d", k.type, k.subtype, k.function_keys);
  append_log(text);
}

// Line breaks inside a text would split its line in two.
std::string_view one_line(std::string_view s) { return s.substr(0, s.find_first_of("\r\n")); }

// The host drive's units follow HOSTDIRn and --host-folder; a folder that is not there is
// said at once.
void offer_host_folders() {
  std::vector<std::string> report;
  configure_host_drive(&report);
  for (const std::string& line : report) report_file_problem("koru: " + line);
}

std::string config_text() {
  std::string out = std::string(kConfigMarker) + kConfigTitle + "\n101,0,0,0,0,0,0,0\n";
  for (const Key& key : kKeys) {
    // Host folders and the system image are written only where one is set.
    if ((key.name.starts_with("HOSTDIR") || key.name == "SYSTEM:") && key.text().view().empty()) continue;
    out += key.name;
    if (key.number) {
      out += std::to_string(opt().*key.number);
    } else if (key.kind == Kind::kJoyMap) {
      out += format_joystick_map(opt().joymap[key.drive]);
    } else if (key.text) {
      out += one_line(key.text().view());
    }
    out += '\n';
  }
  return out;
}

}  // namespace

std::string config_path(std::string_view name, const ProgramPaths& paths) {
  if (name.starts_with('/')) return std::string(name);
  // The default settings file lives in KORU's folder; a name the user gave is his own.
  if (name == kDefaultConfigName) return join_path(config_folder(paths), name);
  return join_path(paths.start_folder, name);
}

void read_config(const ProgramPaths& paths) {
  reset_drives();
  read_keyboard_type();
  set_default_options(machine.options, host_devices().japanese_keyboard());
  apply_settings();
  const ReadContext ctx{paths.image_name};
  if (!ctx.command_line_image.empty()) field(machine.floppy[0].image_name).set(ctx.command_line_image);

  std::string path = config_path(paths.config_name, paths);
  std::string text;
  FilePtr f = open_config(path, text);
  for (const std::string* folder : {&paths.start_folder, &paths.exe_folder}) {
    if (f) break;
    path = join_path(*folder, kFallbackConfigName);
    f = open_config(path, text);
  }
  if (!f) {  // no configuration file: the defaults stay
    select_fm_backend(machine.options.fm);
    offer_host_folders();
    return;
  }
  append_log("loading..:" + path);

  std::string line;
  read_line(f.get(), line);  // the version line is not used
  while (read_line(f.get(), line) && apply_line(line, ctx)) {
  }
  f.reset();
  apply_settings();
  select_fm_backend(machine.options.fm);
  offer_host_folders();
}

void read_config() { read_config(program_paths()); }

bool write_config(const ProgramPaths& paths) {
  if (program_paths().no_save) return false;
  // Only over KORU's own settings file: the name may be any file the user typed.
  return save_user_file(config_path(paths.config_name, paths), config_text(),
                        {"the settings", kConfigMarker, kMostConfigBytes});
}

bool write_config() { return write_config(program_paths()); }

void apply_settings() {
  front_end().draw_interval = static_cast<uint32_t>(draw_interval_for_speed(machine.options.speed));
  // The meters need the host's performance counter.
  if (has_host() && host_clock().performance_frequency() == 0) machine.options.perform = 0;
  // The keyboard's and the sound library's IOCS services follow KEY, FM and FMPCM8.
  apply_key_setting();
  // The instruction costs follow CPUTIMING.
  set_cpu_timing(machine.options.cputiming == 1 ? CpuTiming::kFlat : CpuTiming::kChip);
  apply_adpcm_hooks(runs_sound_library(machine.opm));
  // JOY0, JOY1 and JOYOUT take effect; the PC-98 stick check runs.
  joystick_apply_settings();
  // The MIDI board answers while MIDI is on and the host has an output.
  midi_check_devices();
  // The full-screen display follows its option here once that module exists.
}

}  // namespace koru
