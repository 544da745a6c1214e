#include "io/io_rtc.h"

#include <atomic>

#include "app/machine_state.h"

namespace koru {

// The clock registers arrive with the RTC module.
void rtc_refresh() {}

void rtc_poll_tick() {
  std::atomic_ref<uint32_t> countdown(machine.rtc.poll_countdown);
  uint32_t c = countdown.load(std::memory_order_relaxed);
  while (c != 0 && !countdown.compare_exchange_weak(c, c - 1, std::memory_order_relaxed)) {
  }
  if (c != 0) run_flags_set(kRunRtcPoll);
}

}  // namespace koru
