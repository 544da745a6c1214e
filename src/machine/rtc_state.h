#pragma once
// The real-time clock's record.

#include <cstdint>

namespace koru {

struct Rtc {
  uint8_t image[64];  // register n of bank b at index 2n + b (n < 13); 13-15 common at 2n
  uint8_t bank;
  uint32_t last_read_address;
  uint32_t poll_countdown;  // slow ticks that still refresh the clock (shared with the timer thread)
};

}  // namespace koru
