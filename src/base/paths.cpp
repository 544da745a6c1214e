// Finding the executable's folder and the start folder.

#include "base/paths.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace koru {

// Keeps one record of the program's folders, created on the first call and handed out by
// reference, so later callers see what detect_program_paths() stored in it.
ProgramPaths& program_paths() {
  static ProgramPaths paths;
  return paths;
}

namespace {
// A lone "/" stays, while "/a//" becomes "/a".
std::string without_trailing_slash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}
}  // namespace

void detect_program_paths(const char* argv0) {
  ProgramPaths& p = program_paths();
  char buf[PATH_MAX];
  // readlink() writes no terminator, so its result serves as the length; when it fails, argv0 made
  // absolute stands in.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::filesystem::path exe = n > 0 ? std::filesystem::path(std::string(buf, static_cast<size_t>(n)))
                                    : std::filesystem::absolute(argv0 ? argv0 : ".");
  p.exe_path = exe.string();
  p.exe_folder = without_trailing_slash(exe.parent_path().string());
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  p.start_folder = without_trailing_slash(ec ? std::string(".") : cwd.string());
}

}  // namespace koru
