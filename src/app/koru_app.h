#pragma once
// The application: what happens when the program is loaded, and its start-up before the
// main window opens.

#include <string>
#include <vector>

namespace koru {

class HostServices;
struct ProgramPaths;
struct CommandLine;

// Once, before anything else: the dispatch table, the machine's wiring and the record's
// defaults. The front end attaches the debugger after it.
void program_load(HostServices& host);

// Records where the program runs, logs it and the arguments after the program name, and
// takes the machine's part of the parsed command line.
void program_startup(const char* argv0, const std::vector<std::string>& args, const CommandLine& cmd);

// The caption of the messages about the user's files.
inline constexpr const char* kFileMessageCaption = "KORU file";
// Those messages go to the host's message box (on standard error without a host).
void install_file_messages();

// Removes what saves interrupted by a crash or a kill left behind: the temporary files
// beside the settings, the SRAM, the access map, the register dump and the CG ROM cache.
void remove_interrupted_saves(const ProgramPaths& paths);

}  // namespace koru
