#pragma once
// Where the program runs: the folder of the executable and the start folder (the current
// directory at start), which is where the ROM images, disks and settings are looked for;
// and where KORU keeps what it writes: the start folder when it already holds KORU's
// files, else the XDG folders ($XDG_CONFIG_HOME/koru for the settings, $XDG_DATA_HOME/koru
// for the SRAM, the access map, the CG ROM cache, states and screenshots).

#include <string>
#include <vector>

namespace koru {

inline constexpr const char* kDefaultConfigName = "X68.CFG";

struct ProgramPaths {
  std::string exe_path;      // the running executable
  std::string exe_folder;    // without a trailing '/'
  std::string start_folder;  // without a trailing '/'
  std::string config_name = "X68.CFG";
  std::string image_name;  // the disk image named on the command line
  std::string type_ahead;  // text typed into the machine once the operating system is up
  bool no_save = false;    // -n: the settings are not written back at the end
  // The XDG folders, when the start folder holds no KORU file; empty otherwise (and in
  // tests that set the paths themselves): then the start folder is used.
  std::string config_folder;
  std::string data_folder;
};

// Where the settings file of a relative name and KORU's own data are kept.
const std::string& config_folder(const ProgramPaths& p);
const std::string& data_folder(const ProgramPaths& p);
// The folders ROM images and the user's files are looked for in, in order: the start
// folder, KORU's data folder (when it is another), the executable's folder.
std::vector<std::string> search_folders(const ProgramPaths& p);

// The XDG folders for this environment ($XDG_CONFIG_HOME or ~/.config, $XDG_DATA_HOME or
// ~/.local/share, each with "/koru"); empty when neither the variable nor HOME is set.
std::string xdg_config_folder();
std::string xdg_data_folder();
// True when the folder holds a file of KORU's: settings, SRAM, a ROM image, the access
// map or the CG ROM cache.
bool holds_koru_files(const std::string& folder);
// Chooses the XDG folders when the start folder holds no KORU file (and creates them);
// called at start-up after detect_program_paths.
void choose_data_folders(ProgramPaths& p);

ProgramPaths& program_paths();

// Fills the two folders from the running executable and the current directory.
void detect_program_paths(const char* argv0);

}  // namespace koru
