#pragma once
// Writing files that must never be found half-written (the configuration, the CG ROM
// cache): the data goes to a new file in the same folder, which then replaces the old
// one by rename, so a reader sees either the old file or the complete new one.

#include <string>
#include <string_view>

#include "base/paths.h"

namespace koru {

// False when the new file cannot be created, written or renamed; the old file is then
// unchanged and no new file is left behind.
bool write_file_replacing(const std::string& path, std::string_view data);

// Writes name into the first folder that takes it: the current directory, then the
// start folder, then the executable folder. Returns the path written, empty when none.
std::string write_writable(std::string_view name, std::string_view data, const ProgramPaths& paths);

}  // namespace koru
