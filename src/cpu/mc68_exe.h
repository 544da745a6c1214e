#pragma once
// The CPU's run entry: executes instructions for one frame slice and calls the service
// routine whenever a device event has posted a request.

#include <cstdint>

namespace koru {

// mode 0 runs, mode 1 executes one instruction (the debugger's step).
void run_entry(uint32_t mode);

// Supervisor mode, mask 7, PC and stack pointer from the IPL ROM's reset vectors.
void cpu_reset();

}  // namespace koru
