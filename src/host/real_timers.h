#pragma once
// Periodic ticks on a thread of their own, in real time: what the desktop program measures
// and paces the emulated clock with. Both ticks run on the one timer thread, so they never
// overlap each other; the emulation thread shares only atomics with them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host.h"

namespace koru {

class RealTimers : public TimerSource {
 public:
  // A tick that has fallen this many periods behind (the host was suspended) skips the
  // rest instead of firing them all at once.
  static constexpr int kMaxCatchUp = 50;

  RealTimers();
  ~RealTimers() override;

  bool capabilities(uint32_t& min_ms, uint32_t& max_ms) override;
  int32_t start_periodic(uint32_t period_ms, Tick tick) override;
  void stop(int32_t id) override;

  // The finest period, in milliseconds, at which this host wakes a sleeping thread on
  // time: measured once, at the first call.
  uint32_t finest_period_ms();

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    int32_t id;
    Clock::duration period;
    Clock::time_point next_due;
    Tick tick;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Timer> timers_;
  std::thread thread_;
  bool quit_ = false;
  int32_t next_id_ = 1;
  uint32_t finest_ms_ = 0;
};

}  // namespace koru
