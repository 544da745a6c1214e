// The terminal debugger console: libedit line editing on a terminal, plain reads from a
// pipe, host events kept running while a line is awaited.

#include "host/terminal_console.h"

#include <editline/readline.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace koru {
namespace {

// Reads debugger lines in one of two ways, chosen at construction by whether standard input is a
// terminal: through libedit's callbacks, or as raw bytes gathered in pending_ and cut at newlines.
// Both wait in wait_for_input, which polls in short steps so that the idle callback runs in
// between. The end check can end the input in either.
constexpr int kIdleMs = 20;

// libedit's callback interface reports a finished line through a plain function.
std::optional<std::string> g_line;
// Set for a line and for end of input alike; g_line is empty only in the second case.
bool g_line_done = false;

void on_line(char* text) {
  g_line_done = true;
  if (text) {
    g_line = text;
    if (*text) add_history(text);
    // The callback owns the text, which libedit allocated with malloc.
    std::free(text);
  } else {
    g_line.reset();  // end of input
  }
}

}  // namespace

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

TerminalConsole::TerminalConsole(std::function<void()> idle)
    : idle_(std::move(idle)), interactive_(stdin_is_terminal()) {}

TerminalConsole::~TerminalConsole() {
  if (interactive_) rl_callback_handler_remove();
}

bool TerminalConsole::wait_for_input() {
  for (;;) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, kIdleMs);
    // Asked before the poll result is looked at, so a request to end wins over waiting input.
    if (end_check_ && end_check_()) return false;
    // A closed pipe also counts as ready; the read that follows then returns 0.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;  // a caught Ctrl-C is no end of input
    if (idle_) idle_();
  }
}

bool TerminalConsole::read_edited(std::string_view prompt, std::string& line) {
  std::string p(prompt);
  g_line_done = false;
  rl_callback_handler_install(p.c_str(), on_line);
  while (!g_line_done) {
    if (!wait_for_input()) break;
    rl_callback_read_char();
  }
  // Gives the terminal its normal mode back between lines, also when the wait broke off.
  rl_callback_handler_remove();
  if (!g_line_done || !g_line) return false;
  line = *g_line;
  return true;
}

bool TerminalConsole::read_plain(std::string_view prompt, std::string& line) {
  write(prompt);
  for (;;) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, end + 1);
      return true;
    }
    if (end_of_input_) {
      if (pending_.empty()) return false;
      // A last line without a newline still counts: "a\nb" gives "a", then "b", then false.
      line = std::move(pending_);
      pending_.clear();
      return true;
    }
    if (!wait_for_input()) {
      end_of_input_ = true;
      // Goes round once more so that bytes already in pending_ are delivered first.
      continue;
    }
    char buf[4096];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      end_of_input_ = true;
    } else {
      pending_.append(buf, static_cast<size_t>(n));
    }
  }
}

bool TerminalConsole::read_line(std::string_view prompt, std::string& line) {
  if (end_check_ && end_check_()) return false;
  return interactive_ ? read_edited(prompt, line) : read_plain(prompt, line);
}

void TerminalConsole::write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace koru
