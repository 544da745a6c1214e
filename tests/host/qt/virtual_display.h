#pragma once
// The program itself in a real window: a shell command run under a virtual X display.

#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace koru::test {

// The first of `tools` that is not installed, or nullptr when all of them are.
inline const char* missing_tool(std::initializer_list<const char*> tools) {
  for (const char* tool : tools) {
    if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) return tool;
  }
  return nullptr;
}

// `command` run in `folder` on Qt's X11 platform under a virtual display of 1024 x 768 at
// 24 bits, with no input and its output in `log` there. The display is searched from one
// of this process's own (moved by `offset`), so that runs side by side do not race for
// the same number.
inline std::string under_virtual_display(const std::string& folder, int offset, const std::string& command,
                                         const std::string& log) {
  std::string display = std::to_string(100 + (getpid() + offset) % 800);
  return "cd '" + folder + "' && QT_QPA_PLATFORM=xcb xvfb-run -a -n " + display + " -s '-screen 0 1024x768x24' " +
         command + " < /dev/null > " + log + " 2>&1";
}

}  // namespace koru::test
