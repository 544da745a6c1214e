// The real-time timer thread and its two periodic ticks.

#include "host/real_timers.h"

#include <algorithm>

namespace koru {

RealTimers::RealTimers() = default;

RealTimers::~RealTimers() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

uint32_t RealTimers::finest_period_ms() {
  if (finest_ms_ != 0) return finest_ms_;
  // A period is steady when a thread asked to wake at every multiple of it is, on
  // average, late by less than a quarter of it.
  for (uint32_t ms : {1u, 2u, 5u, 10u}) {
    constexpr int kRounds = 10;
    auto period = std::chrono::milliseconds(ms);
    auto start = Clock::now();
    Clock::duration late{};
    for (int i = 1; i <= kRounds; ++i) {
      auto due = start + i * period;
      std::this_thread::sleep_until(due);
      late += Clock::now() - due;
    }
    if (late / kRounds < period / 4) {
      finest_ms_ = ms;
      return ms;
    }
  }
  finest_ms_ = 10;
  return finest_ms_;
}

bool RealTimers::capabilities(uint32_t& min_ms, uint32_t& max_ms) {
  min_ms = finest_period_ms();
  max_ms = 1000000;
  return true;
}

int32_t RealTimers::start_periodic(uint32_t period_ms, Tick tick) {
  if (tick == nullptr) return 0;
  auto period = std::chrono::milliseconds(std::max<uint32_t>(period_ms, 1));
  int32_t id;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    timers_.push_back({id, period, Clock::now() + period, tick});
    if (!thread_.joinable()) {
      quit_ = false;
      thread_ = std::thread([this] { run(); });
    }
  }
  changed_.notify_all();
  return id;
}

void RealTimers::stop(int32_t id) {
  bool last;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
    last = timers_.empty();
    if (last) quit_ = true;
  }
  changed_.notify_all();
  // A stopped tick never fires again once stop returns: the thread fires with the lock
  // held, and with no tick left it ends.
  if (last && thread_.joinable()) thread_.join();
}

void RealTimers::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (timers_.empty()) {
      changed_.wait(lock);
      continue;
    }
    auto due = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                 return a.next_due < b.next_due;
               })->next_due;
    // Woken early (a tick added or removed, or the end): look at the list again.
    if (changed_.wait_until(lock, due) == std::cv_status::no_timeout) continue;
    auto now = Clock::now();
    // Earliest first, so that the ticks interleave as they fall in time.
    for (;;) {
      Timer* next = nullptr;
      for (Timer& t : timers_) {
        if (t.next_due <= now && (!next || t.next_due < next->next_due)) next = &t;
      }
      if (!next) break;
      if (now - next->next_due > kMaxCatchUp * next->period) next->next_due = now;
      next->next_due += next->period;
      next->tick();
    }
  }
}

}  // namespace koru
