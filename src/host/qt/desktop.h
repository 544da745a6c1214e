#pragma once
// The desktop program: the machine in its window, with the debugger on the terminal when
// there is one.

#include <string>
#include <vector>

#include "app/command_line.h"

namespace koru {

struct DesktopRun {
  std::vector<std::string> args;  // the arguments after the program name, for the log
  // What the run does: the debugger on standard input and output, the register dump, full
  // screen, the frame limit, the screenshot at the end, the script ...
  CommandLine command_line;
};

// True when the host has a display the window can open on (or Qt is told a platform).
bool desktop_available();

// Runs the program in its window; returns the process's exit status.
int run_desktop(int argc, char** argv, const DesktopRun& run);

}  // namespace koru
