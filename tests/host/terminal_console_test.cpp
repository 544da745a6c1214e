// The terminal console fed through a pipe, as a script drives the debugger.

#include "host/terminal_console.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace koru::test {
namespace {

void ignore_signal(int) {}

// Standard input replaced by the read end of a pipe for the test's lifetime; standard
// output is left alone (the prompts go there).
class TerminalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    saved_stdin_ = dup(STDIN_FILENO);
    ASSERT_GE(saved_stdin_, 0);
    ASSERT_EQ(dup2(fds_[0], STDIN_FILENO), STDIN_FILENO);
    close(fds_[0]);
  }
  void TearDown() override {
    if (fds_[1] >= 0) close(fds_[1]);
    dup2(saved_stdin_, STDIN_FILENO);
    close(saved_stdin_);
  }
  void send(const std::string& text) {
    ASSERT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_input() {
    close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
  int saved_stdin_ = -1;
};

TEST_F(TerminalConsoleTest, LinesFromAPipeWithTheHostServedWhileWaiting) {
  int idle_calls = 0;
  TerminalConsole console([&] { ++idle_calls; });
  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    send("s\r\nr d0,");
    send("5\nl");  // a line split over two writes, and a last one without its newline
    close_input();
  });
  std::vector<std::string> lines;
  std::string line;
  while (console.read_line("", line)) lines.push_back(line);
  writer.join();

  EXPECT_EQ(lines, (std::vector<std::string>{"s", "r d0,5", "l"}));
  EXPECT_GE(idle_calls, 2);  // about every 20 ms of the wait
}

TEST_F(TerminalConsoleTest, SignalWhileWaitingIsNoEndOfInput) {
  struct sigaction action {
  }, saved{};
  action.sa_handler = ignore_signal;  // no SA_RESTART: the wait is interrupted
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, &saved);
  pthread_t reader = pthread_self();
  TerminalConsole console(nullptr);
  std::thread writer([this, reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(reader, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    send("exit\n");
  });
  std::string line;
  EXPECT_TRUE(console.read_line("", line));
  writer.join();
  sigaction(SIGUSR1, &saved, nullptr);
  EXPECT_EQ(line, "exit");
}

}  // namespace
}  // namespace koru::test
