#pragma once
// `koru run [options] PROGRAM.X [ARGUMENTS...]`: an X68000 program run as a host command.

namespace koru {

// argv[1] is "run"; returns the process's exit status.
int run_command(int argc, char** argv);

}  // namespace koru
