#pragma once
// What the "information" command lists: the start-up log, then a summary of the host's
// memory, the floppy controller's statistics and the settings.

#include <string>
#include <vector>

namespace koru {

std::vector<std::string> information_lines();

}  // namespace koru
