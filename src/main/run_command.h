#pragma once
// `koru run [options] PROGRAM.X [ARGUMENTS...]`: an X68000 program run as a host command.

namespace koru {

// The exit statuses of a run that did not end with the program's own exit code; they
// follow the host's habits (124 for a time limit, 126 cannot execute, 127 not found).
inline constexpr int kRunTimedOutStatus = 124;
inline constexpr int kRunNoSystemStatus = 125;  // also bad options and no system set
inline constexpr int kRunNotStartedStatus = 126;
inline constexpr int kRunNotFoundStatus = 127;

// argv[1] is "run"; returns the process's exit status.
int run_command(int argc, char** argv);

}  // namespace koru
