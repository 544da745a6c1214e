// koru: the Sharp X68000 emulator.
//
// On a display it opens its window: with the built-in debugger on the terminal when it
// has one, else the machine starts at once. `koru --headless --frames N` runs the machine
// without a window or console and prints a one-line summary.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/koru_app.h"
#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "app/register_dump.h"
#include "app/state_commands.h"
#include "base/user_file.h"
#include "debugger/debugger.h"
#include "host/headless/headless_host.h"
#ifdef KORU_DESKTOP
#include "host/qt/desktop.h"
#endif
#include "host/screenshot.h"
#include "machine/machine_state.h"
#include "storage/boot_watch.h"
#include "storage/disk_image.h"
#include "storage/host_drive.h"
#include "video/video_output.h"

namespace {

// A boot that has not reached the prompt after this many frames (about a minute of the
// machine's time) is not going to.
constexpr uint64_t kBootBenchmarkFrames = 3000;

struct RunnerOptions {
  bool headless = false;
  bool debugger = false;
  bool register_dump = false;
  bool boot_benchmark = false;
  koru::GuardAnswer guard = koru::GuardAnswer::kAllow;
  uint64_t frames = 0;
  std::vector<std::string> host_folders;  // --host-folder: host drive units for this run
  std::string screenshot;                 // PNG of the screen at the end of the run (or a "%d" pattern)
  uint64_t screenshot_every = 0;
  std::string wav;  // sound capture
  koru::StateRunOptions state;
  bool clock_origin_given = false;
  long long clock_origin = 0;
  bool at_frame_given = false;
  std::vector<std::string> machine_args;  // left for the machine's own command line
};

// At 55 frames per second about two days of the machine's time: every run ends.
constexpr uint64_t kMostFrames = 10000000;

// Exit statuses.
constexpr int kExitDidNotRun = 1;  // the machine did not start
constexpr int kExitBadArguments = 2;
constexpr int kExitNotSaved = 3;  // the run ended, but a file could not be saved

// Decimal digits only (no sign, no blanks), 1 to kMostFrames.
bool parse_frames(const char* text, uint64_t& frames) {
  uint64_t n = 0;
  if (*text == '\0') return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + static_cast<uint64_t>(*p - '0');
    if (n > kMostFrames) return false;
  }
  if (n == 0) return false;
  frames = n;
  return true;
}

void usage() {
  std::printf(
      "usage: koru [options] [image.xdf | config.cfg]\n"
      "  -c TEXT            type TEXT into the machine once it is up (';' is Enter)\n"
      "  -n                 do not save the configuration at shutdown\n"
      "  -o FILE            use FILE as the configuration file\n"
      "  --headless         run without a window\n"
      "  --debugger         open the debugger on standard input and output, also from a pipe\n"
      "  --frames N         stop the run after N frames (1 to %llu); under --debugger, g, u\n"
      "                     and n stop there too\n"
      "  --screenshot FILE  save the screen as a PNG picture when the run ends\n"
      "  --screenshot-every K  save one every K frames instead (FILE holds %%d for the frame)\n"
      "  --register-dump    write register.log at the end of the run\n"
      "  --boot-benchmark   run headless until the operating system's prompt (at most\n"
      "                     --frames N, default 3000) and print the frames and host time\n"
      "  --guard ANSWER     answer the boot-area write guard's question: allow (the default),\n"
      "                     allow-all (and ask no more) or refuse\n"
      "  --wav FILE         write the sound output to FILE (16-bit stereo WAVE)\n"
      "  --host-folder DIR  offer DIR to Human68k as a host drive unit for this run\n"
      "                     (repeatable; after the HOSTDIRn folders of the settings)\n"
      "  --save-state FILE  save the whole machine to FILE after frame --at-frame N (or at the\n"
      "                     end of --frames N); the run goes on to --frames\n"
      "  --at-frame N       the frame after which --save-state saves\n"
      "  --load-state FILE  start the machine from the state in FILE; --frames then counts the\n"
      "                     frames run after the load\n"
      "  --clock-origin S   headless: the calendar starts at S seconds since 1970 (else the\n"
      "                     host's time at the start) and follows emulated time\n"
      "  --state-disks current|refuse  a disk image that changed since the state was saved:\n"
      "                     go on with the image as it is, or refuse the load (the default)\n"
      "  --help             show this text\n"
      "exit status: 0 done; 1 the machine did not start, or a screenshot or the sound capture\n"
      "failed, or a state could not be saved or loaded; 2 bad arguments; 3 a file could not be\n"
      "saved at the end (the message says which)\n",
      static_cast<unsigned long long>(kMostFrames));
}

bool parse_runner_options(int argc, char** argv, RunnerOptions& out) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--headless") {
      out.headless = true;
    } else if (arg == "--debugger") {
      out.debugger = true;
    } else if (arg == "--boot-benchmark") {
      out.boot_benchmark = true;
      out.headless = true;
    } else if (arg == "--register-dump") {
      out.register_dump = true;
    } else if (arg == "--frames") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "koru: --frames needs a number of frames, 1 to %llu\n",
                     static_cast<unsigned long long>(kMostFrames));
        return false;
      }
      if (!parse_frames(argv[++i], out.frames)) {
        std::fprintf(stderr, "koru: --frames takes a number of frames from 1 to %llu, not '%s'\n",
                     static_cast<unsigned long long>(kMostFrames), argv[i]);
        return false;
      }
    } else if (arg == "--screenshot") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "koru: --screenshot needs a file name\n");
        return false;
      }
      out.screenshot = argv[++i];
    } else if (arg == "--screenshot-every") {
      char* end = nullptr;
      if (i + 1 < argc) out.screenshot_every = std::strtoull(argv[++i], &end, 10);
      if (!end || *end != '\0' || out.screenshot_every == 0) {
        std::fprintf(stderr, "koru: --screenshot-every needs a positive number of frames\n");
        return false;
      }
    } else if (arg == "--guard") {
      std::string answer = i + 1 < argc ? argv[++i] : "";
      if (answer == "allow") {
        out.guard = koru::GuardAnswer::kAllow;
      } else if (answer == "allow-all") {
        out.guard = koru::GuardAnswer::kAllowAndSilence;
      } else if (answer == "refuse") {
        out.guard = koru::GuardAnswer::kRefuse;
      } else {
        std::fprintf(stderr, "koru: --guard takes allow, allow-all or refuse, not '%s'\n", answer.c_str());
        return false;
      }
    } else if (arg == "--wav") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "koru: --wav needs a file name\n");
        return false;
      }
      out.wav = argv[++i];
    } else if (arg == "--host-folder") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "koru: --host-folder needs a folder\n");
        return false;
      }
      out.host_folders.push_back(argv[++i]);
    } else if (arg == "--save-state" || arg == "--load-state") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "koru: %s needs a file name\n", arg.c_str());
        return false;
      }
      (arg == "--save-state" ? out.state.save_path : out.state.load_path) = argv[++i];
    } else if (arg == "--clock-origin") {
      char* end = nullptr;
      if (i + 1 < argc) out.clock_origin = std::strtoll(argv[++i], &end, 10);
      if (!end || *end != '\0' || end == argv[i]) {
        std::fprintf(stderr, "koru: --clock-origin takes the seconds since 1970 the calendar starts at\n");
        return false;
      }
      out.clock_origin_given = true;
    } else if (arg == "--at-frame") {
      if (i + 1 >= argc || !parse_frames(argv[i + 1], out.state.save_at_frame)) {
        std::fprintf(stderr, "koru: --at-frame takes a number of frames from 1 to %llu\n",
                     static_cast<unsigned long long>(kMostFrames));
        return false;
      }
      ++i;
      out.at_frame_given = true;
    } else if (arg == "--state-disks") {
      std::string answer = i + 1 < argc ? argv[++i] : "";
      if (answer != "current" && answer != "refuse") {
        std::fprintf(stderr, "koru: --state-disks takes current or refuse, not '%s'\n", answer.c_str());
        return false;
      }
      out.state.disks_current = answer == "current";
    } else if (arg == "--help") {
      usage();
      std::exit(0);
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "koru: unknown option '%s' (see --help)\n", arg.c_str());
      return false;
    } else {
      out.machine_args.push_back(arg);
    }
  }
  if (out.at_frame_given && out.state.save_path.empty()) {
    std::fprintf(stderr, "koru: --at-frame needs --save-state FILE\n");
    return false;
  }
  if (!out.state.save_path.empty() && !out.at_frame_given) {
    if (out.frames == 0) {
      std::fprintf(stderr, "koru: --save-state needs --at-frame N (or --frames N, to save at the end)\n");
      return false;
    }
    out.state.save_at_frame = out.frames;
  }
  if (out.screenshot_every && out.screenshot.empty()) {
    std::fprintf(stderr, "koru: --screenshot-every needs --screenshot FILE with %%d in the name\n");
    return false;
  }
  if (out.screenshot_every && !koru::has_frame_number(out.screenshot)) {
    std::fprintf(stderr, "koru: the name '%s' for --screenshot-every holds no %%d for the frame number\n",
                 out.screenshot.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace koru;
  RunnerOptions opts;
  if (!parse_runner_options(argc, argv, opts)) return kExitBadArguments;
  set_command_line_host_folders(opts.host_folders);
  set_state_run_options(opts.state);

#ifdef KORU_DESKTOP
  // Not asked to run headless, on a host with a display: the program in its window.
  if (!opts.headless && desktop_available()) {
    DesktopRun run;
    run.console = opts.debugger || stdin_is_terminal();
    run.register_dump = opts.register_dump;
    run.frames = opts.frames;
    run.screenshot = opts.screenshot;
    run.machine_args = opts.machine_args;
    if (opts.screenshot_every) {
      std::fprintf(stderr, "koru: --screenshot-every runs with --headless only\n");
      return 2;
    }
    return run_desktop(argc, argv, run);
  }
#endif

  HeadlessHost host;
  if (opts.clock_origin_given) host.set_clock_origin(opts.clock_origin);
  host.set_guard_answer(opts.guard);
  set_host(&host);
  program_load(host);
  attach_debugger();
  program_startup(argv[0], opts.machine_args);
  read_config();
  setup_frame_buffer(machine.options.sel15bpp == 0);
  std::string unusable;
  if (insert_configured_images(&unusable) != 0) std::fprintf(stderr, "koru: disk image not used: %s", unusable.c_str());
  if (opts.boot_benchmark) {
    if (opts.frames == 0) opts.frames = kBootBenchmarkFrames;
    start_boot_watch();
    host.stop_when(boot_prompt_seen);
  }
  host.set_frame_limit(opts.frames);
  if (opts.screenshot_every) host.set_screenshot_every(opts.screenshot, opts.screenshot_every);
  host.catch_interrupts();
  if (!opts.wav.empty() && !host.capture_audio(opts.wav)) {
    std::fprintf(stderr, "koru: cannot write '%s'\n", opts.wav.c_str());
    return 2;
  }

  // Command 1000 of the main window: the debugger on a console, or else the machine
  // starts as the reset command starts it.
  bool use_debugger = opts.debugger || (!opts.headless && stdin_is_terminal());
  auto started = std::chrono::steady_clock::now();
  bool ran = false;
  if (use_debugger) {
    host.enable_console();
    ran = run_debugger(host);
  } else {
    command_reset(host);
    ran = machine.ram != nullptr && machine.queue.cycles_lifetime > 0;
  }
  auto elapsed = std::chrono::steady_clock::now() - started;
  if (opts.register_dump) write_register_dump();
  remove_temporary_images();
  if (!opts.wav.empty() && !host.finish_audio_capture()) {
    std::fprintf(stderr, "koru: writing '%s' failed\n", opts.wav.c_str());
    ran = false;
  }

  if (opts.boot_benchmark) {
    double ms = static_cast<double>(host.performance_counter() - host.loop_started()) / 1e6;
    std::printf("boot: prompt=%s frames=%llu host_ms=%.1f\n", boot_prompt_seen() ? "yes" : "no",
                static_cast<unsigned long long>(host.frames_completed()), ms);
  }
  if (!use_debugger) {
    uint64_t cycles = machine.queue.cycles_lifetime + executed_cycles(machine.queue);
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    std::printf("frames=%llu cycles=%llu host_ms=%lld\n", static_cast<unsigned long long>(host.frames_completed()),
                static_cast<unsigned long long>(cycles), ms);
  }
  // Pictures are written after the normal shutdown, so that a bad name costs nothing else.
  bool shots_ok = true;
  if (!host.screenshot_error().empty()) {
    std::fprintf(stderr, "koru: %s\n", host.screenshot_error().c_str());
    shots_ok = false;
  } else if (!opts.screenshot.empty() && opts.screenshot_every == 0) {
    std::string why;
    if (!write_screenshot(video_output(), opts.screenshot, why)) {
      std::fprintf(stderr, "koru: cannot write screenshot '%s': %s\n", opts.screenshot.c_str(), why.c_str());
      shots_ok = false;
    }
  }
  host.flush_messages();
  if (!ran || !shots_ok || state_command_failed()) return kExitDidNotRun;
  return save_failures() > 0 ? kExitNotSaved : 0;
}
