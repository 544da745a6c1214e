#pragma once
// The program's command line, read in one place: the machine's own words (a disk image or
// configuration file name, -c type-ahead text, -n, -o FILE) and the runner's long options
// (--headless, --frames N, ...). Long options take their value as the next argument or
// after '=' (--frames=10); -c takes the rest of the line, as typed.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace koru {

// Exit statuses of the program, as --help lists them.
inline constexpr int kExitDone = 0;
inline constexpr int kExitDidNotRun = 1;  // the machine did not start, a picture or the capture failed
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitNotSaved = 3;  // the run ended, but a file could not be saved
// 4: the script failed (kScriptFailedStatus)
inline constexpr int kExitTextNotSeen = 5;  // --wait-text: the run ended before the text appeared

// At 55 frames per second about two days of the machine's time: every run ends.
inline constexpr uint64_t kMostFrames = 10000000;

struct CommandLine {
  // The machine's words.
  std::string config_name = "X68.CFG";
  std::string image_name;  // for drive 0; empty when none was named
  std::string type_ahead;  // typed into the emulated keyboard once the OS is up
  bool no_save = false;

  // The runner's options.
  bool headless = false;
  bool debugger = false;
  bool register_dump = false;
  bool boot_benchmark = false;
  bool fullscreen = false;
  bool help = false;
  bool version = false;
  GuardAnswer guard = GuardAnswer::kAllow;
  uint64_t frames = 0;
  std::vector<std::string> host_folders;  // --host-folder: host drive units for this run
  std::string screenshot;                 // PNG of the screen at the end of the run (or a "%d" pattern)
  uint64_t screenshot_every = 0;
  std::string wav;            // sound capture
  std::string script;         // a Lua script beside the machine
  bool print_screen = false;  // the text screen on stdout at the end
  bool wait_text_given = false;
  std::string wait_text;  // the run ends once the screen shows it
  // Saved states.
  std::string save_state;            // --save-state FILE
  uint64_t save_at_frame = 0;        // --at-frame N (else the end of --frames)
  std::string load_state;            // --load-state FILE
  bool state_disks_current = false;  // --state-disks current
  bool clock_origin_given = false;   // --clock-origin SECONDS
  int64_t clock_origin = 0;

  // Not empty when the arguments cannot be used: what is wrong, for a line on stderr.
  std::string error;
};

// Parses the arguments after the program name. Only "-" introduces a switch ("/" begins
// an absolute path here), and names keep their spelling, because host file names are
// case-sensitive; extensions are recognised in any case. An unknown switch, a missing or
// bad value and a word that is neither a disk image nor a configuration file set `error`.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The --help text and the --version line.
std::string usage_text();
std::string version_text();

}  // namespace koru
