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

#include "app/command_line.h"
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

// Says why the arguments cannot be used and how to learn better.
int bad_arguments(const std::string& why) {
  std::fprintf(stderr, "koru: %s (see koru --help)\n", why.c_str());
  return koru::kExitBadArguments;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace koru;
  if (argc >= 2 && std::strcmp(argv[1], "run") == 0) return run_command(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine opts = parse_command_line(args);
  if (!opts.error.empty()) return bad_arguments(opts.error);
  if (opts.help) {
    std::fputs(usage_text().c_str(), stdout);
    return kExitDone;
  }
  if (opts.version) {
    std::fputs(version_text().c_str(), stdout);
    return kExitDone;
  }
  if (opts.screenshot_every && !has_frame_number(opts.screenshot)) {
    return bad_arguments("the name '" + opts.screenshot + "' for --screenshot-every holds no %d for the frame number");
  }
  set_command_line_host_folders(opts.host_folders);
  StateRunOptions states;
  states.save_path = opts.save_state;
  states.save_at_frame = opts.save_at_frame;
  states.load_path = opts.load_state;
  states.disks_current = opts.state_disks_current;
  set_state_run_options(states);

  // The debugger alone, without a display (or in a build without a window), runs on the
  // terminal as in a headless run.
#ifdef KORU_DESKTOP
  bool windowless = opts.headless || (opts.debugger && !desktop_available());
  if (!windowless) {
    if (!desktop_available()) {
      std::fprintf(stderr,
                   "koru: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set);\n"
                   "      run with --headless to run without a window (see koru --help)\n");
      return kExitBadArguments;
    }
    if (opts.screenshot_every) return bad_arguments("--screenshot-every runs with --headless only");
    if (opts.print_screen || opts.wait_text_given) {
      return bad_arguments("--print-screen and --wait-text run with --headless only");
    }
    return run_desktop(argc, argv, DesktopRun{args, opts});
  }
#else
  bool windowless = opts.headless || opts.debugger;
  if (!windowless) {
    std::fprintf(stderr, "koru: this build has no window; run with --headless (see koru --help)\n");
    return kExitBadArguments;
  }
#endif

  HeadlessHost host;
  if (opts.clock_origin_given) host.set_clock_origin(opts.clock_origin);
  host.set_guard_answer(opts.guard);
  set_host(&host);
  program_load(host);
  attach_debugger();
  program_startup(argv[0], args, opts);
  read_config();
  setup_frame_buffer(machine.options.sel15bpp == 0);
  std::string unusable;
  if (insert_configured_images(&unusable) != 0) std::fprintf(stderr, "koru: disk image not used: %s", unusable.c_str());
  // The image named on the command line is what the user asked to run: a run without it
  // would only show the ROM's boot screen.
  if (!opts.image_name.empty()) {
    std::string problem = disk_image_problem(opts.image_name);
    if (!problem.empty()) {
      std::fprintf(stderr, "koru: cannot use the disk image '%s': %s\n", opts.image_name.c_str(), problem.c_str());
      return kExitDidNotRun;
    }
  }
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
  if (!opts.wav.empty()) {
    std::string why;
    if (!host.capture_audio(opts.wav, &why)) {
      std::fprintf(stderr, "koru: cannot write the sound capture '%s': %s\n", opts.wav.c_str(), why.c_str());
      return kExitDidNotRun;
    }
  }

  // Command 1000 of the main window: the debugger on a console when asked for, or else the
  // machine starts as the reset command starts it.
  bool use_debugger = opts.debugger;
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
  if (!ran || !shots_ok || state_command_failed()) return kExitDidNotRun;
  if (script.outcome() == ScriptRunner::Outcome::kStopped) return script.exit_status();
  if (opts.wait_text_given && !text_wait.seen()) {
    std::fprintf(stderr, "koru: the run ended before the screen showed \"%s\"\n", opts.wait_text.c_str());
    return kExitTextNotSeen;
  }
  return save_failures() > 0 ? kExitNotSaved : 0;
}
