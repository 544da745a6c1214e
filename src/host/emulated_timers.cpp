// The emulated-time timer source: ticks armed on the event queue's host tick and fired at
// their own cycle.

#include "host/emulated_timers.h"

#include <algorithm>
#include <atomic>

#include "machine/machine_state.h"

namespace koru {
namespace {

// The source whose ticks the event queue's host tick stands for: the one that started a
// tick last.
EmulatedTimers* g_active = nullptr;

}  // namespace

EmulatedTimers::~EmulatedTimers() {
  if (g_active == this) {
    g_active = nullptr;
    machine.queue.host_tick = 0;
  }
}

uint64_t EmulatedTimers::now() { return machine.queue.cycles_lifetime + executed_cycles(machine.queue); }

bool EmulatedTimers::capabilities(uint32_t& min_ms, uint32_t& max_ms) {
  min_ms = min_period_ms_;
  max_ms = 1000000;
  return true;
}

int32_t EmulatedTimers::start_periodic(uint32_t period_ms, Tick tick) {
  uint64_t period = std::max<uint64_t>(period_ms, 1) * kCyclesPerMs;
  timers_.push_back({next_id_, period, now() + period, tick});
  g_active = this;
  set_host_tick_handler(on_host_tick);
  arm();
  return next_id_++;
}

void EmulatedTimers::stop(int32_t id) {
  std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
  if (g_active == this) arm();
}

bool EmulatedTimers::next_due_cycle(int32_t id, uint64_t& cycle) {
  for (const Timer& timer : timers_) {
    if (timer.id != id) continue;
    cycle = timer.next_due;
    return true;
  }
  return false;
}

void EmulatedTimers::set_next_due_cycle(int32_t id, uint64_t cycle) {
  for (Timer& timer : timers_) {
    if (timer.id == id) timer.next_due = cycle;
  }
  if (g_active == this) arm();
}

void EmulatedTimers::on_host_tick() {
  if (g_active) g_active->fire_due();
}

void EmulatedTimers::poll() {
  if (g_active != this) return;
  fire_due();
}

void EmulatedTimers::fire_due() {
  advance();  // every cycle run so far counts, for the slow tick's measurement too
  uint64_t t = machine.queue.cycles_lifetime;
  auto since_tick = std::atomic_ref<uint32_t>(machine.queue.cycles_since_tick);
  for (;;) {
    // The earliest due tick first, so that the fast and slow ticks interleave as in time.
    Timer* due = nullptr;
    for (Timer& timer : timers_) {
      if (timer.next_due <= t && (!due || timer.next_due < due->next_due)) due = &timer;
    }
    if (!due) break;
    // The tick fires at its due cycle: the cycles the CPU ran beyond it (its last
    // instruction, a slice that ended later) belong to the next period.
    uint32_t late = static_cast<uint32_t>(t - due->next_due);
    due->next_due += due->period_cycles;
    Tick tick = due->tick;
    since_tick.fetch_sub(late, std::memory_order_relaxed);
    tick();
    since_tick.fetch_add(late, std::memory_order_relaxed);
  }
  arm();
}

void EmulatedTimers::arm() {
  uint64_t next = UINT64_MAX;
  for (const Timer& timer : timers_) next = std::min(next, timer.next_due);
  if (next == UINT64_MAX) {
    schedule_host_tick(0);
    return;
  }
  uint64_t t = now();
  schedule_host_tick(next > t ? static_cast<int64_t>(next - t) : 1);
}

}  // namespace koru
