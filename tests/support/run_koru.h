#pragma once
// Runs the `koru` program itself in a folder, as a user would, and collects its exit
// status and output: for what only the whole program does (signals, the exit status, the
// files it leaves behind). As root, a run can drop to the user "nobody", so that files
// the test made unreadable are unreadable to the program too.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace koru::test {

inline constexpr uid_t kNobody = 65534;

struct KoruRun {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  int signal = 0;   // the signal that ended it
  std::string out;
  std::string err;
};

struct KoruRunOptions {
  bool as_nobody = false;  // as root: run as the user nobody
  int send_signal = 0;     // sent once after `signal_after_ms`
  int signal_after_ms = 0;
  std::string input;       // standard input (closed after it)
  int timeout_ms = 60000;  // killed after this long
  std::string program;     // another program of the build than koru (koru-disk)
  // Environment variables set (NAME=value) or, without '=', removed for the run.
  std::vector<std::string> environment;
};

inline bool running_as_root() { return ::geteuid() == 0; }

// Reads what is there without blocking; false at the end of the pipe.
inline bool drain(int fd, std::string& into) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

inline KoruRun run_koru(const std::string& folder, const std::vector<std::string>& args,
                        const KoruRunOptions& opts = {}) {
  KoruRun result;
  int out[2], err[2], in[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) return result;
  // Everything the child needs is made before the fork: a test may run several programs
  // from threads, and the child of a threaded process may only make system calls.
  std::string program = opts.program.empty() ? KORU_BINARY : opts.program;
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  bool drop = opts.as_nobody && running_as_root();
  std::vector<std::string> env_copy;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const std::string& c : opts.environment) changed = changed || c.substr(0, c.find('=')) == name;
    if (!changed) env_copy.push_back(entry);
  }
  for (const std::string& c : opts.environment) {
    if (c.find('=') != std::string::npos) env_copy.push_back(c);
  }
  std::vector<char*> envp;
  for (std::string& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* dir = folder.c_str();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    if (::chdir(dir) != 0) ::_exit(120);
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(121);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(122);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (!opts.input.empty()) {
    ssize_t n = ::write(in[1], opts.input.data(), opts.input.size());
    (void)n;
  }
  ::close(in[1]);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  ::fcntl(err[0], F_SETFL, O_NONBLOCK);

  auto started = std::chrono::steady_clock::now();
  bool signalled = false;
  int wstatus = 0;
  for (;;) {
    drain(out[0], result.out);
    drain(err[0], result.err);
    pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    if (opts.send_signal && !signalled && ms >= opts.signal_after_ms) {
      ::kill(pid, opts.send_signal);
      signalled = true;
    }
    if (ms > opts.timeout_ms) ::kill(pid, SIGKILL);
    pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    ::poll(p, 2, 10);
  }
  drain(out[0], result.out);
  drain(err[0], result.err);
  ::close(out[0]);
  ::close(err[0]);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  return result;
}

#ifdef KORU_DISK_BINARY
// The disk image tool of the build, run as run_koru runs koru.
inline KoruRun run_koru_disk(const std::string& folder, const std::vector<std::string>& args,
                             KoruRunOptions opts = {}) {
  opts.program = KORU_DISK_BINARY;
  return run_koru(folder, args, opts);
}
#endif

}  // namespace koru::test
