// The desktop program's run: the Qt application and its windows, the configured disk
// images, and the machine, started at once or under the terminal's debugger.

#include "host/qt/desktop.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/koru_app.h"
#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "app/register_dump.h"
#include "app/state_commands.h"
#include "debugger/debugger.h"
#include "host/qt/koru_window.h"
#include "host/qt/qt_host.h"
#include "host/qt/state_menu.h"
#include "host/qt/ui_texts.h"
#include "machine/machine_state.h"
#include "script/script_runner.h"
#include "storage/disk_image.h"

namespace koru {
namespace {

bool set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

}  // namespace

bool desktop_available() { return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM"); }

int run_desktop(int argc, char** argv, const DesktopRun& run) {
  const CommandLine& cl = run.command_line;
  QApplication app(argc, argv);
  QApplication::setApplicationName("koru");
  QApplication::setQuitOnLastWindowClosed(false);
  install_translation(chosen_language());

  QtHost host;
  set_host(&host);
  program_load(host);
  attach_debugger();
  program_startup(argv[0], run.args, cl);
  read_config();
  host.set_frame_limit(cl.frames);
  // The script drives the machine in the window too; when it returns, the machine runs on.
  ScriptRunner script(false);
  if (!cl.script.empty()) {
    if (!script.load(cl.script)) {
      std::fprintf(stderr, "koru: %s\n", script.error().c_str());
      return kScriptFailedStatus;
    }
    host.set_observer(&script);
  }
  host.catch_termination(cl.debugger);
  host.open_windows(cl.fullscreen);
  install_state_menu(*host.window(), host);
  std::string unusable;
  if (insert_configured_images(&unusable) != 0) std::fprintf(stderr, "koru: disk image not used: %s", unusable.c_str());
  host.refresh_panel();
  // The image named on the command line is what the user wants to run: when it cannot
  // be used, the window says why before the machine starts without it.
  const std::string& image = cl.image_name;
  if (!image.empty()) {
    std::string problem = disk_image_problem(image);
    if (!problem.empty()) host.tell_unusable_image(image, problem);
  }

  auto started = std::chrono::steady_clock::now();
  bool ran = false;
  if (cl.debugger) {
    // Command 1000 with no machine running: the debugger console. Once a terminal's
    // console has closed, the window waits for "reset", which starts the machine without
    // it, or for its close; a script's ends the program with its input.
    host.enable_console();
    host.window()->view()->set_banner(debugger_banner());
    ran = run_debugger(host);
    host.window()->view()->set_banner({});
    while (stdin_is_terminal() && !host.quit_requested() && !host.start_requested()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      host.serve_termination();
    }
    if (host.start_requested()) {
      host.clear_start_request();
      command_reset(host);
    }
  } else {
    command_reset(host);
    ran = machine.ram != nullptr && machine.queue.cycles_lifetime > 0;
  }
  auto elapsed = std::chrono::steady_clock::now() - started;
  if (cl.register_dump) write_register_dump();
  remove_temporary_images();

  bool shot_ok = true;
  if (!cl.screenshot.empty() && !host.window()->save_window_picture(cl.screenshot)) {
    std::fprintf(stderr, "koru: cannot write screenshot '%s'\n", cl.screenshot.c_str());
    shot_ok = false;
  }
  if (!cl.debugger) {
    uint64_t cycles = machine.queue.cycles_lifetime + executed_cycles(machine.queue);
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    std::printf("frames=%llu cycles=%llu host_ms=%lld\n", static_cast<unsigned long long>(host.frames_completed()),
                static_cast<unsigned long long>(cycles), ms);
  }
  host.window()->allow_close();
  host.window()->close();
  set_host(nullptr);
  if (!script.finish()) std::fprintf(stderr, "koru: writing the script's sound capture failed\n");
  if (script.outcome() == ScriptRunner::Outcome::kFailed) {
    std::fprintf(stderr, "koru: %s\n", script.error().c_str());
    return kScriptFailedStatus;
  }
  if (script.outcome() == ScriptRunner::Outcome::kStopped) return script.exit_status();
  return ran && shot_ok && !state_command_failed() ? 0 : 1;
}

}  // namespace koru
