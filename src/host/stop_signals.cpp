// The handlers behind catch_stop_signal.

#include "host/stop_signals.h"

namespace koru {

// On the first signal a handler only sets its flag; when one finds its own flag already set, it
// restores the default action and raises the signal again.
volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_terminating = 0;

namespace {

void on_interrupt(int signal) {
  if (g_interrupted || g_terminating) {
    // The signal is blocked while its handler runs, so the raised one takes effect on return.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  g_interrupted = 1;
}

void on_terminate(int signal) {
  // A pending interrupt does not count here: SIGTERM after Ctrl-C still only sets the flag.
  if (g_terminating) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  g_terminating = 1;
}

}  // namespace

void catch_stop_signal(int signal, bool interrupt) {
  struct sigaction action {};
  action.sa_handler = interrupt ? on_interrupt : on_terminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace koru
