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
#include "base/user_file.h"
#include "debugger/debugger.h"
#include "host/headless/headless_host.h"
#ifdef KORU_DESKTOP
#include "host/qt/desktop.h"
#endif
#include "host/screenshot.h"
#include "machine/machine_state.h"
#include "main/run_command.h"
#include "script/screen_text.h"
#include "script/script_runner.h"
#include "script/text_wait.h"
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
  std::string wav;            // sound capture
  std::string script;         // a Lua script beside the machine
  bool print_screen = false;  // the text screen on stdout at the end
  bool wait_text_given = false;
  std::string wait_text;                  // the run ends once the screen shows it
  std::vector<std::string> machine_args;  // left for the machine's own command line
};

// At 55 frames per second about two days of the machine's time: every run ends.
constexpr uint64_t kMostFrames = 10000000;

// Exit statuses.
constexpr int kExitDidNotRun = 1;  // the machine did not start
constexpr int kExitBadArguments = 2;
constexpr int kExitNotSaved = 3;  // the run ended, but a file could not be saved
// 4: the script failed (kScriptFailedStatus)
constexpr int kExitTextNotSeen = 5;  // --wait-text: the run ended before the text appeared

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
      "       koru run [--system IMAGE] [--timeout SECONDS] PROGRAM.X [ARGUMENTS...]\n"
      "                     run an X68000 program as a host command (koru run --help)\n"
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
      "  --script FILE.lua  drive the machine with a Lua script (docs/SCRIPTING.md); headless,\n"
      "                     the run ends when the script does\n"
      "  --wait-text TEXT   end the run once the text screen shows TEXT\n"
      "  --print-screen     print the text screen on stdout when the run ends\n"
      "  --help             show this text\n"
      "With --script or --print-screen the one-line summary goes to stderr.\n"
      "exit status: 0 done; 1 the machine did not start, or a screenshot or the sound capture\n"
      "failed; 2 bad arguments; 3 a file could not be saved at the end (the message says which);\n"
      "4 the script failed (its file and line are shown); 5 the run ended before --wait-text's\n"
      "text appeared; a script's stop(N) gives N\n",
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
    } else if (arg == "--script") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "koru: --script needs a Lua script's file name\n");
        return false;
      }
      out.script = argv[++i];
    } else if (arg == "--wait-text") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "koru: --wait-text needs the text to wait for\n");
        return false;
      }
      out.wait_text = argv[++i];
      out.wait_text_given = true;
    } else if (arg == "--print-screen") {
      out.print_screen = true;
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
  if (argc >= 2 && std::strcmp(argv[1], "run") == 0) return run_command(argc, argv);
  RunnerOptions opts;
  if (!parse_runner_options(argc, argv, opts)) return kExitBadArguments;
  set_command_line_host_folders(opts.host_folders);

#ifdef KORU_DESKTOP
  // Not asked to run headless, on a host with a display: the program in its window.
  if (!opts.headless && desktop_available()) {
    DesktopRun run;
    run.console = opts.debugger || stdin_is_terminal();
    run.register_dump = opts.register_dump;
    run.frames = opts.frames;
    run.screenshot = opts.screenshot;
    run.script = opts.script;
    run.machine_args = opts.machine_args;
    if (opts.print_screen || opts.wait_text_given) {
      std::fprintf(stderr, "koru: --print-screen and --wait-text run with --headless only\n");
      return 2;
    }
    if (opts.screenshot_every) {
      std::fprintf(stderr, "koru: --screenshot-every runs with --headless only\n");
      return 2;
    }
    return run_desktop(argc, argv, run);
  }
#endif

  HeadlessHost host;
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
  ScriptRunner script(true);
  if (!opts.script.empty()) {
    if (!script.load(opts.script)) {
      std::fprintf(stderr, "koru: %s\n", script.error().c_str());
      return kScriptFailedStatus;
    }
    host.add_observer(&script);
    host.fix_clock();
  }
  TextWait text_wait(opts.wait_text);
  if (opts.wait_text_given) host.add_observer(&text_wait);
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
  if (!script.finish()) {
    std::fprintf(stderr, "koru: writing the script's sound capture failed\n");
    ran = false;
  }
  if (!use_debugger) {
    uint64_t cycles = machine.queue.cycles_lifetime + executed_cycles(machine.queue);
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    std::fprintf(opts.print_screen || !opts.script.empty() ? stderr : stdout, "frames=%llu cycles=%llu host_ms=%lld\n",
                 static_cast<unsigned long long>(host.frames_completed()), static_cast<unsigned long long>(cycles), ms);
  }
  if (opts.print_screen) std::fputs(screen_text().c_str(), stdout);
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
  if (script.outcome() == ScriptRunner::Outcome::kFailed) {
    std::fprintf(stderr, "koru: %s\n", script.error().c_str());
    return kScriptFailedStatus;
  }
  if (!ran || !shots_ok) return kExitDidNotRun;
  if (script.outcome() == ScriptRunner::Outcome::kStopped) return script.exit_status();
  if (opts.wait_text_given && !text_wait.seen()) {
    std::fprintf(stderr, "koru: the run ended before the screen showed \"%s\"\n", opts.wait_text.c_str());
    return kExitTextNotSeen;
  }
  return save_failures() > 0 ? kExitNotSaved : 0;
}
