#pragma once
// The desktop program: the machine in its window, with the debugger on the terminal when
// there is one.

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace koru {

struct DesktopRun {
  bool console = false;  // open the debugger on standard input and output
  bool register_dump = false;
  bool fullscreen = false;        // the window opens full screen
  uint64_t frames = 0;            // end the run after this many frames (0: when the user does)
  std::string screenshot;         // save the window's picture there when the run ends
  std::string script;             // a Lua script beside the machine
  std::vector<std::string> args;  // the arguments after the program name, for the log
  CommandLine command_line;
};

// True when the host has a display the window can open on (or Qt is told a platform).
bool desktop_available();

// Runs the program in its window; returns the process's exit status.
int run_desktop(int argc, char** argv, const DesktopRun& run);

}  // namespace koru
