#pragma once
// The start-up log shown by the information dialog, and the logged file opener.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace koru {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void append_log(std::string_view text);
const std::vector<std::string>& startup_log();
void clear_startup_log();

// Opens folder/name; on success logs "loading..:" with the path.
FilePtr open_logged(std::string_view name, const char* mode, std::string_view folder);

// folder/name, or name alone when the folder is empty.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace koru
