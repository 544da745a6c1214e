// The start-up log's lines and open_logged, which logs every file it opens.

#include "base/startup_log.h"

namespace koru {
namespace {
// Start-up messages collect in one list created on first use, and open_logged adds the joined path
// of each file it manages to open.
std::vector<std::string>& log_lines() {
  static std::vector<std::string> lines;
  return lines;
}
}  // namespace

void append_log(std::string_view text) { log_lines().emplace_back(text); }
// This is the live list, so later appends and clears show through the reference.
const std::vector<std::string>& startup_log() { return log_lines(); }
void clear_startup_log() { log_lines().clear(); }

std::string join_path(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  // Folders "data" and "data/" with "a.txt" both give "data/a.txt".
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

FilePtr open_logged(std::string_view name, const char* mode, std::string_view folder) {
  std::string path = join_path(folder, name);
  FilePtr f(std::fopen(path.c_str(), mode));
  // A failed open adds no line; the caller just gets a null pointer.
  if (f) append_log("loading..:" + path);
  return f;
}

}  // namespace koru
