#pragma once
// The application: what happens when the program is loaded, and its start-up before the
// main window opens.

#include <string>
#include <vector>

namespace koru {

class HostServices;

// Once, before anything else: the dispatch table and the machine record's defaults.
void program_load(HostServices& host);

// Records where the program runs, logs it, and takes the command line (the arguments after
// the program name that are the machine's own).
void program_startup(const char* argv0, const std::vector<std::string>& args);

}  // namespace koru
