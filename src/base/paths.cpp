// Finding the executable's folder and the start folder.

#include "base/paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace koru {

// Works out the folders the program reads from and writes to, held in one shared ProgramPaths
// record that is created on first use. detect_program_paths fills in the executable and start
// folders. choose_data_folders must come after it, since it tests the start folder, and it either
// sets both XDG folders or leaves both empty. config_folder and data_folder then fall back to the
// start folder for an empty one.
ProgramPaths& program_paths() {
  static ProgramPaths paths;
  return paths;
}

namespace {
// The size test keeps the root folder "/" whole, while "/a//" becomes "/a".
std::string without_trailing_slash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}
}  // namespace

void detect_program_paths(const char* argv0) {
  ProgramPaths& p = program_paths();
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the length it returns bounds the string below.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::filesystem::path exe = n > 0 ? std::filesystem::path(std::string(buf, static_cast<size_t>(n)))
                                    : std::filesystem::absolute(argv0 ? argv0 : ".");
  p.exe_path = exe.string();
  p.exe_folder = without_trailing_slash(exe.parent_path().string());
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  p.start_folder = without_trailing_slash(ec ? std::string(".") : cwd.string());
}

const std::string& config_folder(const ProgramPaths& p) {
  return p.config_folder.empty() ? p.start_folder : p.config_folder;
}

const std::string& data_folder(const ProgramPaths& p) { return p.data_folder.empty() ? p.start_folder : p.data_folder; }

std::vector<std::string> search_folders(const ProgramPaths& p) {
  std::vector<std::string> out{p.start_folder};
  if (!p.data_folder.empty() && p.data_folder != p.start_folder) out.push_back(p.data_folder);
  if (p.exe_folder != p.start_folder) out.push_back(p.exe_folder);
  return out;
}

namespace {

std::string xdg_folder(const char* variable, const char* under_home) {
  const char* v = std::getenv(variable);
  // A relative value counts as unset and HOME is tried; HOME=/home/u/ gives /home/u/.config/koru
  // for the settings.
  if (v && v[0] == '/') return without_trailing_slash(v) + "/koru";
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return without_trailing_slash(home) + under_home + "/koru";
}

}  // namespace

std::string xdg_config_folder() { return xdg_folder("XDG_CONFIG_HOME", "/.config"); }
std::string xdg_data_folder() { return xdg_folder("XDG_DATA_HOME", "/.local/share"); }

bool holds_koru_files(const std::string& folder) {
  static constexpr const char* kNames[] = {"X68.CFG",       "KORU_DEF.CFG", "sram.ram",  "iplrom.dat", "iplrom30.dat",
                                           "iplromxvi.dat", "boot.rom",     "cgrom.dat", "cg.rom",     "access.dat"};
  std::error_code ec;
  for (const char* name : kNames) {
    // With ec, an error counts as not found instead of throwing.
    if (std::filesystem::exists(std::filesystem::path(folder) / name, ec)) return true;
  }
  return false;
}

void choose_data_folders(ProgramPaths& p) {
  // Cleared first, so each early return leaves the start folder in use.
  p.config_folder.clear();
  p.data_folder.clear();
  if (holds_koru_files(p.start_folder)) return;
  std::string config = xdg_config_folder();
  std::string data = xdg_data_folder();
  if (config.empty() || data.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(config, ec);
  if (ec) return;
  std::filesystem::create_directories(data, ec);
  if (ec) return;
  // Set only once both folders exist, so settings and data are not split between the start folder
  // and XDG.
  p.config_folder = config;
  p.data_folder = data;
}

}  // namespace koru
