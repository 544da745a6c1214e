#pragma once
// The signals that stop a run or end the program, as both front ends catch them: Ctrl-C
// sets g_interrupted, SIGTERM and SIGHUP set g_terminating, and a second signal before
// the first is served ends the program at once.

#include <csignal>

namespace koru {

extern volatile std::sig_atomic_t g_interrupted;
extern volatile std::sig_atomic_t g_terminating;

// Serves `signal` by setting g_interrupted (interrupt) or g_terminating (otherwise);
// interrupted system calls restart.
void catch_stop_signal(int signal, bool interrupt);

}  // namespace koru
