// The program's load and start-up: the platform and path lines of the start-up log, the
// performance counter, the command line and the configuration.

#include "app/koru_app.h"

#include <sys/utsname.h>

#include <cstdio>
#include <filesystem>

#include "app/cgrom.h"
#include "app/command_line.h"
#include "app/load_cfg.h"
#include "app/wiring.h"
#include "base/paths.h"
#include "base/startup_log.h"
#include "base/user_file.h"
#include "cpu/mc68_ini.h"
#include "io/io_232c.h"
#include "io/io_joy.h"
#include "io/io_key.h"
#include "machine/machine_state.h"
#include "platform/host.h"
#include "storage/disk_service.h"

namespace koru {
namespace {

// The version numbers are read from the front of the kernel release: "6.8.0-45" gives 6 and 8. If
// uname fails, both stay 0 and the names are empty, because `u` starts zeroed.
void log_platform() {
  utsname u{};
  int major = 0, minor = 0;
  if (uname(&u) == 0) std::sscanf(u.release, "%d.%d", &major, &minor);
  char line[320];
  std::snprintf(line, sizeof line, "WIN Platform: %d v%d.%d %s %s", 0, major, minor, u.sysname, u.release);
  append_log(line);
}

// Prints the 64-bit frequency as two 32-bit halves in hexadecimal, then in whole MHz: 1000000000
// gives "0:3b9aca00  1000MHz".
void log_performance_counter(HostServices& host) {
  unsigned long long f = host.performance_frequency();
  char line[96];
  std::snprintf(line, sizeof line, "perf Freq: %lx:%08lx  %dMHz", static_cast<unsigned long>(f >> 32),
                static_cast<unsigned long>(f & 0xFFFFFFFF), static_cast<int>(f / 1000000));
  append_log(line);
}

}  // namespace

// Needs neither paths nor arguments; what depends on them is done in program_startup.
void program_load(HostServices& host) {
  build_dispatch();
  install_machine_wiring();
  construct_machine();
  detect_joysticks(host);
  log_performance_counter(host);
}

// Copies the parsed command line into the shared ProgramPaths once the folders are known.
// cmd.error is not looked at here, so the caller must have dealt with it.
void program_startup(const char* argv0, const std::vector<std::string>& args, const CommandLine& cmd) {
  log_platform();
  detect_program_paths(argv0);
  ProgramPaths& paths = program_paths();
  choose_data_folders(paths);
  append_log("execute path: " + paths.exe_path);
  std::string line;
  // Arguments are joined without quoting, so one that contains a blank looks like two in the log.
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
  append_log("commandline:" + line);
  paths.config_name = cmd.config_name;
  paths.image_name = cmd.image_name;
  paths.type_ahead = cmd.type_ahead;
  set_type_ahead(cmd.type_ahead);
  program_paths().no_save = cmd.no_save ? 1 : 0;
  append_log("current path:" + paths.start_folder);
  if (!paths.data_folder.empty()) append_log("KORU folders: " + paths.config_folder + " " + paths.data_folder);
  install_file_messages();
  remove_interrupted_saves(paths);
}

void install_file_messages() {
  set_file_message_sink([](std::string_view text) {
    // Asked for each message, not once at installation, so the same sink works before and after a
    // host exists.
    if (has_host()) {
      host_dialogs().message_box(text, kFileMessageCaption, MessageIcon::kWarning);
    } else {
      // A string_view need not end in a null, so the length is passed as the precision.
      std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
  });
}

void remove_interrupted_saves(const ProgramPaths& paths) {
  // What this program writes by rename from a temporary file: the settings (wherever
  // they are kept), the SRAM, the access map, the register dump and the CG ROM cache.
  std::filesystem::path config = config_path(paths.config_name, paths);
  // The name comes from paths.config_name, which must therefore be set before this call.
  remove_stale_temporaries(config.parent_path().string(), {config.filename().string()});
  for (const std::string& folder : {std::string("."), paths.start_folder, data_folder(paths)}) {
    // These names must match those the writers use; another file saved this way needs its name
    // added.
    remove_stale_temporaries(folder, {"sram.ram", "access.dat", "register.log", kCgRomCacheName});
  }
  remove_stale_temporaries(paths.exe_folder, {kCgRomCacheName});
}

}  // namespace koru
