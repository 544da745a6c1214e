#pragma once
// The debugger console on the terminal the program runs in: line editing and history with
// libedit when standard input is a terminal, plain line reads when it is a pipe or file
// (so a script can drive a whole session). While a line is awaited the host's events keep
// being handled, so the emulator's window stays alive.

#include <functional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace koru {

class TerminalConsole : public DebugConsole {
 public:
  // `idle` runs about every 20 ms while no input is available.
  explicit TerminalConsole(std::function<void()> idle);
  ~TerminalConsole() override;

  // When `check` says so, the input ends (the program is asked to end).
  void set_end_check(std::function<bool()> check) { end_check_ = std::move(check); }

  bool read_line(std::string_view prompt, std::string& line) override;
  void write(std::string_view text) override;

 private:
  bool read_edited(std::string_view prompt, std::string& line);
  bool read_plain(std::string_view prompt, std::string& line);
  bool wait_for_input();

  std::function<void()> idle_;
  std::function<bool()> end_check_;
  bool interactive_;
  std::string pending_;  // bytes read from a pipe beyond the current line
  bool end_of_input_ = false;
};

// True when standard input is a terminal.
bool stdin_is_terminal();

}  // namespace koru
