#pragma once
// A timer source whose ticks follow emulated time: a tick of P milliseconds fires every
// P x 10000 executed cycles (the nominal 10 MHz clock). Each tick fires at its own cycle,
// inside the frame slice, through the event queue's host tick, and a tick sees the
// cycles up to its due cycle as its own: the slow tick measures exactly one period every
// time, so the cycles per frame settle to one value. Headless runs and tests are
// therefore deterministic.

#include <cstdint>
#include <vector>

#include "platform/host.h"

namespace koru {

class EmulatedTimers : public TimerSource {
 public:
  static constexpr uint64_t kCyclesPerMs = 10000;

  explicit EmulatedTimers(uint32_t min_period_ms = 1) : min_period_ms_(min_period_ms) {}
  ~EmulatedTimers() override;

  bool capabilities(uint32_t& min_ms, uint32_t& max_ms) override;
  int32_t start_periodic(uint32_t period_ms, Tick tick) override;
  void stop(int32_t id) override;
  // Ticks that fell due while no slice ran (the queue's host tick only runs with the CPU).
  void poll() override;
  bool next_due_cycle(int32_t id, uint64_t& cycle) override;
  void set_next_due_cycle(int32_t id, uint64_t cycle) override;

 private:
  struct Timer {
    int32_t id;
    uint64_t period_cycles;
    uint64_t next_due;
    Tick tick;
  };
  static uint64_t now();
  static void on_host_tick();
  void fire_due();
  void arm();

  uint32_t min_period_ms_;
  int32_t next_id_ = 1;
  std::vector<Timer> timers_;
};

}  // namespace koru
