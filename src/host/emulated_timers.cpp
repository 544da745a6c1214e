#include "host/emulated_timers.h"

#include <algorithm>

#include "machine/machine_state.h"

namespace koru {

uint64_t EmulatedTimers::now() { return machine.queue.cycles_lifetime + executed_cycles(machine.queue); }

bool EmulatedTimers::capabilities(uint32_t& min_ms, uint32_t& max_ms) {
  min_ms = min_period_ms_;
  max_ms = 1000000;
  return true;
}

int32_t EmulatedTimers::start_periodic(uint32_t period_ms, Tick tick) {
  uint64_t period = std::max<uint64_t>(period_ms, 1) * kCyclesPerMs;
  timers_.push_back({next_id_, period, now() + period, tick});
  return next_id_++;
}

void EmulatedTimers::stop(int32_t id) {
  std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
}

void EmulatedTimers::poll() {
  uint64_t t = now();
  for (;;) {
    // The earliest due tick first, so that the fast and slow ticks interleave as in time.
    Timer* due = nullptr;
    for (Timer& timer : timers_) {
      if (timer.next_due <= t && (!due || timer.next_due < due->next_due)) due = &timer;
    }
    if (!due) return;
    due->next_due += due->period_cycles;
    due->tick();
  }
}

}  // namespace koru
