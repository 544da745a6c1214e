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
// The next start_timers resumes a loaded state instead of starting the clock afresh: the
// speed measurements, cycles per frame and the frame count stay the record's, and a
// timer source on emulated time gets each tick's next due cycle (when `has_due`).
void resume_timers_at_next_start(bool has_due, uint64_t slow_due, uint64_t fast_due);
void stop_timers(HostServices& host);
void slow_tick();
void fast_tick();
// After a frame slice with FRAME on: sleeps against real time, at most 20 ms.
void pace_frame(HostServices& host);
// Forgets the real time that passed without emulated time (a pause, a fast forward): the
// pacer starts level again instead of catching up.
void pace_forget_lag();

}  // namespace koru
