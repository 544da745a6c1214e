#pragma once
// Where the program runs: the folder of the executable and the start folder (the current
// directory at start), which is where the ROM images, disks and settings are looked for.

#include <string>

namespace koru {

struct ProgramPaths {
  std::string exe_path;      // the running executable
  std::string exe_folder;    // without a trailing '/'
  std::string start_folder;  // without a trailing '/'
  std::string config_name = "X68.CFG";
  std::string image_name;  // the disk image named on the command line
  std::string type_ahead;  // text typed into the machine once the operating system is up
  bool no_save = false;    // -n: the settings are not written back at the end
};

ProgramPaths& program_paths();

// Fills the two folders from the running executable and the current directory.
void detect_program_paths(const char* argv0);

}  // namespace koru
