#pragma once
// Writing files that must never be found half-written (the configuration, the CG ROM
// cache): the data goes to a new file in the same folder, which then replaces the old
// one by rename, so a reader sees either the old file or the complete new one.

#include <string>
#include <string_view>

#include "base/paths.h"

namespace koru {

// False when the new file cannot be created, written or renamed, or when `path` names
// something other than a regular file (a device, a pipe, a folder), which is never
// replaced; the old file is then unchanged and no new file is left behind. `reason`, when
// given, then says why.
bool write_file_replacing(const std::string& path, std::string_view data, std::string* reason = nullptr);

// Writes name into the first folder that takes it: the current directory, then the
// start folder, then the executable folder. Returns the path written, empty when none.
// A file of that name that is not a regular file of at most data's size is not KORU's
// and is left alone (user_file.h).
std::string write_writable(std::string_view name, std::string_view data, const ProgramPaths& paths);

}  // namespace koru
