#pragma once
// YM2151 OPM port at 0xE90000: register image, status and the two timers.

namespace koru {

// Expiry of event slot 26 (timer 0 = A) or 27 (timer 1 = B).
void fm_timer_overflow(int timer);

}  // namespace koru
