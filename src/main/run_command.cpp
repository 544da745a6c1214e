// koru run: the options before the program, the system that boots, the headless run and
// its exit status.

#include "main/run_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/koru_app.h"
#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "base/paths.h"
#include "base/user_file.h"
#include "cpu/em_trap.h"
#include "host/headless/headless_host.h"
#include "machine/machine_state.h"
#include "platform/host.h"
#include "script/program_run.h"
#include "script/screen_text.h"
#include "storage/disk_image.h"
#include "video/video_output.h"

namespace koru {
namespace {

// The four %d take the exit statuses in the order the text names them: timed out, no system, not
// started, not found. The default of 60 seconds is spelled out in the text, so it has to change
// together with RunOptions.
void usage() {
  std::printf(
      "usage: koru run [--system IMAGE] [--timeout SECONDS] PROGRAM.X [ARGUMENTS...]\n"
      "Runs an X68000 program from a host folder as a host command: Human68k boots from\n"
      "a copy of your system disk, the program's folder (and the current folder) are its\n"
      "drives, what the program writes to the console comes out on stdout in UTF-8 and\n"
      "stdin, when it is not a terminal, is typed into its keyboard. No window opens.\n"
      "  --system IMAGE     the Human68k system to boot: a floppy image (.xdf) or a SASI\n"
      "                     hard-disk image (.hdf); without it, the SYSTEM: line of the\n"
      "                     configuration file (X68.CFG)\n"
      "  --timeout SECONDS  stop the program after this much of the machine's time\n"
      "                     (default 60; 0 for no limit)\n"
      "  -o FILE            read the configuration from FILE\n"
      "  --help             show this text\n"
      "exit status: the program's exit code; %d the program ran past --timeout; %d the\n"
      "system did not come up (or none is set, or the options are wrong); %d Human68k\n"
      "could not start the program; %d the program was not found\n",
      kRunTimedOutStatus, kRunNoSystemStatus, kRunNotStartedStatus, kRunNotFoundStatus);
}

// What parse() fills in. An empty system falls back to the configuration file's SYSTEM: line, and
// an empty config adds no -o option; a timeout of 0 means no limit.
struct RunOptions {
  std::string system;
  std::string config;
  uint64_t timeout_seconds = 60;
  std::string program;
  std::vector<std::string> arguments;
};

// Accepts one to six decimal digits and nothing else, so signs, spaces and fractions fail and the
// largest value is 999999, which cannot overflow. "090" gives 90, as the base is fixed at 10. On
// failure `out` keeps its old value.
bool parse_seconds(const char* text, uint64_t& out) {
  if (*text == '\0' || std::strlen(text) > 6) return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  out = std::strtoull(text, nullptr, 10);
  return true;
}

// Options until the first word that is none: that is the program, and everything after
// it belongs to the program.
bool parse(int argc, char** argv, RunOptions& out) {
  // argv[0] is koru itself and argv[1] is "run".
  int i = 2;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    // An empty word counts as a missing value, so --system "" is refused instead of quietly
    // selecting the configured system.
    bool has_value = i + 1 < argc && argv[i + 1][0] != '\0';
    if (arg == "--help") {
      usage();
      std::exit(0);
    } else if (arg == "--system") {
      if (!has_value) {
        std::fprintf(stderr, "koru run: --system needs a disk image\n");
        return false;
      }
      out.system = argv[++i];
    } else if (arg == "--timeout") {
      if (!has_value || !parse_seconds(argv[i + 1], out.timeout_seconds)) {
        std::fprintf(stderr, "koru run: --timeout needs a number of seconds (0-999999)\n");
        return false;
      }
      // Steps over the value, which would otherwise be taken for the program's name.
      ++i;
    } else if (arg == "-o") {
      if (!has_value) {
        std::fprintf(stderr, "koru run: -o needs a configuration file\n");
        return false;
      }
      out.config = argv[++i];
    } else if (arg == "--") {
      // The break skips the loop's own increment, so "--" is stepped over here. The next word is
      // then the program even if it begins with '-'.
      ++i;
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "koru run: unknown option '%s' (koru run --help)\n", arg.c_str());
      return false;
    } else {
      break;
    }
  }
  // Reached with i == argc when there were only options, or when "--" was the last word.
  if (i >= argc) {
    std::fprintf(stderr, "koru run: name the program to run (koru run --help)\n");
    return false;
  }
  out.program = argv[i];
  // For `koru run --timeout 5 A.X -v`, argc is 6 and i stops at 4: the program is A.X and the
  // arguments are just "-v", which is never read as an option of koru.
  out.arguments.assign(argv + i + 1, argv + argc);
  return true;
}

}  // namespace

int run_command(int argc, char** argv) {
  RunOptions opts;
  if (!parse(argc, argv, opts)) return kRunNoSystemStatus;

  HeadlessHost host;
  set_host(&host);
  program_load(host);
  std::vector<std::string> machine_args;
  // The machine's startup sees a command line built here, holding at most -o, so the words meant
  // for `koru run` or the program never reach the general option parser.
  if (!opts.config.empty()) machine_args = {"-o", opts.config};
  CommandLine machine_line = parse_command_line(machine_args);
  program_startup(argv[0], machine_args, machine_line);
  // Has to come before the overrides below: the system lookup needs the configured value, and the
  // keyboard and host folder settings must replace what the file gave.
  read_config();
  // The run leaves the user's files as they were: no configuration, SRAM or disk is saved.
  set_saving(false);
  std::string system = opts.system.empty() ? std::string(machine.options.system.view()) : opts.system;
  if (system.empty()) {
    std::fprintf(stderr,
                 "koru run: no Human68k system to boot. KORU comes without Sharp's software: give your\n"
                 "system disk with --system IMAGE (a floppy image .xdf or a hard-disk image .hdf), or\n"
                 "set it once in the configuration file %s as a line\n"
                 "SYSTEM:/path/to/human68k.xdf\n",
                 config_path(program_paths().config_name, program_paths()).c_str());
    return kRunNoSystemStatus;
  }
  // Standard input is typed through KORU's keyboard calls, which take Shift JIS whole.
  machine.options.key = 0;
  apply_key_setting();
  // The host drive offers the program's folder (and the current folder) alone.
  for (auto& folder : machine.options.hostdir) folder = {};

  ProgramRun run;
  std::string why;
  // Done before the system is copied or booted, so a program that cannot be prepared ends the run
  // early. The limit is handed over in frames of machine time; 0 seconds stays 0.
  if (!run.prepare(opts.program, opts.arguments, opts.timeout_seconds * kFramesPerSecond, why)) {
    std::fprintf(stderr, "koru run: %s\n", why.c_str());
    return run.outcome() == ProgramRun::Outcome::kNotFound ? kRunNotFoundStatus : kRunNotStartedStatus;
  }
  SystemCopy copy;
  if (!copy.make(system, program_paths().exe_folder, why)) {
    std::fprintf(stderr, "koru run: the system %s cannot boot: %s\n", system.c_str(), why.c_str());
    return kRunNoSystemStatus;
  }
  setup_frame_buffer(machine.options.sel15bpp == 0);
  // A hard-disk system goes into hard disk 0, a floppy system into drive 0; only the floppy
  // insertion reports failure here.
  if (copy.hard_disk()) {
    set_hard_disk_image(0, copy.path());
  } else if (!insert_image(0, copy.path(), &why)) {
    std::fprintf(stderr, "koru run: the system %s cannot boot: %s\n", system.c_str(), why.c_str());
    return kRunNoSystemStatus;
  }
  // Registered before command_reset, which returns only when the run is over.
  host.add_observer(&run);
  // The machine's clock starts at the host's time and runs with the machine, so that a
  // run does not depend on how fast the host emulates it.
  host.fix_clock(true);
  host.catch_interrupts();
  command_reset(host);
  // False when the machine got no memory or completed no cycles. It matters only if the outcome is
  // still kBooting.
  bool ran = machine.ram != nullptr && machine.queue.cycles_lifetime > 0;
  run.flush();
  // What the screen shows at the end says why more often than not.
  bool show_screen = run.outcome() == ProgramRun::Outcome::kNoSystem || run.outcome() == ProgramRun::Outcome::kTimedOut;
  std::string screen = show_screen ? screen_text() : std::string();
  // The images are released while `copy`, whose path they were given, is still in scope.
  for (int d = 0; d < 4; ++d) eject_image(d);
  set_hard_disk_image(0, "");
  remove_temporary_images();
  host.flush_messages();

  switch (run.outcome()) {
    case ProgramRun::Outcome::kExited: return run.exit_code();
    case ProgramRun::Outcome::kTimedOut:
      std::fprintf(stderr, "koru run: %s; the screen shows:\n%s", run.message().c_str(), screen.c_str());
      return kRunTimedOutStatus;
    case ProgramRun::Outcome::kNotFound:
      std::fprintf(stderr, "koru run: %s\n", run.message().c_str());
      return kRunNotFoundStatus;
    case ProgramRun::Outcome::kNotStarted:
      std::fprintf(stderr, "koru run: %s\n", run.message().c_str());
      return kRunNotStartedStatus;
    case ProgramRun::Outcome::kNoSystem:
      std::fprintf(stderr, "koru run: %s; the screen shows:\n%s", run.message().c_str(), screen.c_str());
      return kRunNoSystemStatus;
    // Still booting at the end has two causes: the machine never ran, or it was stopped before the
    // program started. The second shares the message for a stopped program.
    case ProgramRun::Outcome::kBooting:
      if (!ran) {
        std::fprintf(stderr,
                     "koru run: the machine did not start: it needs the X68000's IPL ROM (iplrom.dat) in "
                     "the current folder or beside koru\n");
        return kRunNoSystemStatus;
      }
      [[fallthrough]];
    case ProgramRun::Outcome::kRunning:
      std::fprintf(stderr, "koru run: the run was stopped before %s ended\n", opts.program.c_str());
      return kRunNoSystemStatus;
  }
  // Reached only if the outcome matches none of the cases; the switch has no default.
  return kRunNoSystemStatus;
}

}  // namespace koru
