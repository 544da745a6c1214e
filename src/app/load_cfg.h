#pragma once
// The configuration file: every option on its own line, "X68.CFG" in the start folder
// unless the command line names another, with "KORU_DEF.CFG" as a read-only fallback.

#include <string>
#include <string_view>

#include "base/paths.h"

namespace koru {

inline constexpr const char* kFallbackConfigName = "KORU_DEF.CFG";
// The first line of a configuration file begins with it.
inline constexpr const char* kConfigMarker = "KORU";

// The file a configuration name stands for: an absolute name as it is, any other name in
// the start folder.
std::string config_path(std::string_view name, const ProgramPaths& paths);

// Resets the floppy drives, gives every option its default and applies them, then reads
// the configuration file (or the fallback from the start folder, then the executable
// folder, when the file is missing or is no configuration file) and applies the
// settings again. The disk image named on the command line is drive 0's, whatever the
// file says.
void read_config(const ProgramPaths& paths);
void read_config();  // with program_paths()

// Writes every option unless the no-save switch was given. The old file is replaced only
// by a completely written new one, and only when it is KORU's own settings file (or
// absent); false when it was not saved (the reason has been reported).
bool write_config(const ProgramPaths& paths);
bool write_config();  // with program_paths()

// Re-derives what depends on the options: the drawing interval and the host services
// the settings switch on or off.
void apply_settings();

}  // namespace koru
