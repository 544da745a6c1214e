#pragma once
// The host timers that set the emulated clock: the 20 ms slow tick measures how many
// cycles the host ran and derives cycles per frame; the fast tick counts real time for
// the pacer and polls the joysticks.

#include <cstdint>

namespace koru {

class HostServices;

// Cycles per frame of the MPU clock limits.
uint32_t min_clock_cycles(int32_t minclock);
uint32_t max_clock_cycles(int32_t maxclock);

void start_timers(HostServices& host);
void stop_timers(HostServices& host);
void slow_tick();
void fast_tick();
// After a frame slice with FRAME on: sleeps against real time, at most 20 ms.
void pace_frame(HostServices& host);
// Forgets the real time that passed without emulated time (a pause, a fast forward): the
// pacer starts level again instead of catching up.
void pace_forget_lag();

}  // namespace koru
