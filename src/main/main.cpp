// koru: the Sharp X68000 emulator. `koru --headless --frames N` runs the machine without
// a window and prints a one-line summary.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "app/machine_state.h"
#include "cpu/mc68_ini.h"
#include "host/headless/headless_host.h"

namespace {

struct RunnerOptions {
  bool headless = false;
  uint64_t frames = 0;
  std::vector<std::string> machine_args;  // left for the machine's own command line
};

void usage() {
  std::puts(
      "usage: koru [options] [image.xdf | config.cfg]\n"
      "  -c TEXT            type TEXT into the machine once it is up (';' is Enter)\n"
      "  -n                 do not save the configuration at shutdown\n"
      "  -o FILE            use FILE as the configuration file\n"
      "  --headless         run without a window\n"
      "  --frames N         stop after N frames (headless)\n"
      "  --help             show this text");
}

bool parse_runner_options(int argc, char** argv, RunnerOptions& out) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--headless") {
      out.headless = true;
    } else if (arg == "--frames") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "koru: --frames needs a number\n");
        return false;
      }
      char* end = nullptr;
      out.frames = std::strtoull(argv[++i], &end, 10);
      if (!end || *end != '\0' || out.frames == 0) {
        std::fprintf(stderr, "koru: --frames needs a positive number, not '%s'\n", argv[i]);
        return false;
      }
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
  return true;
}

int run_headless(const RunnerOptions& opts) {
  using namespace koru;
  HeadlessHost host;
  set_host(&host);
  host.set_frame_limit(opts.frames);

  CommandLine cmd = parse_command_line(opts.machine_args);
  machine.no_save = cmd.no_save ? 1 : 0;
  set_default_options(machine.options, host.japanese_keyboard());
  apply_settings();

  auto started = std::chrono::steady_clock::now();
  command_reset(host);
  auto elapsed = std::chrono::steady_clock::now() - started;

  uint64_t cycles = machine.queue.cycles_lifetime + machine.queue.cycles_executed;
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  std::printf("frames=%llu cycles=%llu host_ms=%lld\n", static_cast<unsigned long long>(host.frames_completed()),
              static_cast<unsigned long long>(cycles), ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  koru::build_dispatch();
  koru::construct_machine();
  RunnerOptions opts;
  if (!parse_runner_options(argc, argv, opts)) return 2;
  if (!opts.headless) {
    std::fprintf(stderr, "koru: the desktop window is not available in this build; use --headless\n");
    return 2;
  }
  return run_headless(opts);
}
