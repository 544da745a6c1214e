#pragma once
// The program's command line: a disk image or configuration file name, and the
// switches -c (type-ahead text), -n (do not save the configuration) and -o (name the
// configuration file).

#include <string>
#include <vector>

namespace koru {

struct CommandLine {
  std::string config_name = "X68.CFG";
  std::string image_name;  // for drive 0; empty when none was named
  std::string type_ahead;  // typed into the emulated keyboard once the OS is up
  bool no_save = false;
  // Words that name neither an image (.xdf, .dim, .2hd, .dup, .hdm) nor a configuration
  // file (.cfg): nothing is done with them.
  std::vector<std::string> unknown;
};

// Parses the arguments after the program name. Only "-" introduces a switch ("/" begins
// an absolute path here), and names keep their spelling, because host file names are
// case-sensitive; extensions are recognised in any case.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace koru
