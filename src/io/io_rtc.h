#pragma once
// RP5C15 real-time clock at 0xE8A000.

#include <cstdint>

namespace koru {

struct Rtc {
  uint32_t poll_countdown;  // slow ticks that still request a refresh (shared with the timer thread)
};

// Brings the clock registers up to the host's time (service requests 10 and 18).
void rtc_refresh();
// Slow timer tick: while the poll countdown runs, request a refresh.
void rtc_poll_tick();

}  // namespace koru
