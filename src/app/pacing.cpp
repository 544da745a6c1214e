// The slow and fast host ticks: cycles per frame from the measured speed, the real-time
// pacer, the joystick and RTC polls.

#include "app/pacing.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "base/startup_log.h"
#include "io/io_joy.h"
#include "io/io_rtc.h"
#include "machine/machine_state.h"
#include "platform/host.h"

namespace koru {
namespace {

constexpr uint32_t kSlowTickMs = 20;
constexpr int32_t kMaxPaceSleepMs = 20;
// Cycles measured per slow tick before the first real measurement (4.5 MHz-ish).
constexpr uint32_t kInitialRingEntry = 90155;

template <typename T>
std::atomic_ref<T> shared(T& v) {
  return std::atomic_ref<T>(v);
}

struct TimingMode {
  int32_t frame_duration_us;
  uint32_t ring_divisor;  // 640000 / frame duration: 32 ticks of 20 ms over one frame
};

// 15 kHz, 31 kHz (CRTC R20 bit 4), and 24 kHz (system port bit 1).
TimingMode timing_mode() {
  if (machine.crtc.reg[20] & 0x10) return {18028, 355};
  if (machine.system_port.reg[7] & 0x02) return {18824, 340};
  return {16285, 393};
}

struct Resume {
  bool pending = false;
  bool has_due = false;
  uint64_t slow_due = 0, fast_due = 0;
};
Resume g_resume;

void timer_failure(const char* text) {
  host_dialogs().message_box(text, "タイマー割り当て", MessageIcon::kInformation);
}

}  // namespace

uint32_t min_clock_cycles(int32_t minclock) { return minclock == 1 ? 90909 : 181818; }

uint32_t max_clock_cycles(int32_t maxclock) {
  switch (maxclock) {
    case 1: return 290908;
    case 2: return 363636;
    case 3: return 18181800;
    default: return 181818;
  }
}

void start_timers(HostServices& h) {
  TimerState& t = machine.timer;
  if (t.slow_id != 0) return;
  TimerSource& timers = h.timers();
  uint32_t min_ms = 0, max_ms = 0;
  if (!timers.capabilities(min_ms, max_ms)) {
    timer_failure("タイマーが使用出来ません。\nタイマーを解放してKORUを再起動してください。");
    return;
  }
  char line[96];
  std::snprintf(line, sizeof line, "timeGetDevCaps.wPeriodMin = %u, Max = %u", min_ms, max_ms);
  append_log(line);

  uint32_t slow_period = min_ms > kSlowTickMs ? min_ms : kSlowTickMs;
  t.pacer.fast_period_us = static_cast<int32_t>(min_ms * 1000);
  t.slow_id = timers.start_periodic(slow_period, slow_tick);
  if (t.slow_id == 0) {
    timer_failure("timeSetEventに失敗しました。\nタイマーを解放してKORUを再起動してください。");
    return;
  }
  Resume resume = g_resume;
  g_resume = Resume{};
  if (!resume.pending) {
    for (uint32_t& e : t.speed_ring) e = kInitialRingEntry;
    machine.queue.cycle_base = kInitialRingEntry * 18 / 10;
    shared(machine.queue.target_cycle_base).store(machine.queue.cycle_base, std::memory_order_relaxed);
    machine.frame_count = 0;
  }

  t.fast_id = timers.start_periodic(min_ms, fast_tick);
  if (t.fast_id == 0) {
    timer_failure("timeSetEventに失敗しました。\nタイマーを解放してKORUを再起動してください。");
  }
  if (resume.has_due) {
    timers.set_next_due_cycle(t.slow_id, resume.slow_due);
    if (t.fast_id != 0) timers.set_next_due_cycle(t.fast_id, resume.fast_due);
  }
}

void resume_timers_at_next_start(bool has_due, uint64_t slow_due, uint64_t fast_due) {
  g_resume = Resume{true, has_due, slow_due, fast_due};
}

void stop_timers(HostServices& h) {
  TimerState& t = machine.timer;
  if (t.slow_id != 0) h.timers().stop(t.slow_id);
  if (t.fast_id != 0) h.timers().stop(t.fast_id);
  t.slow_id = 0;
  t.fast_id = 0;
}

void slow_tick() {
  TimerState& t = machine.timer;
  EventQueue& q = machine.queue;
  uint32_t c = shared(q.cycles_since_tick).exchange(0, std::memory_order_relaxed);
  // When the machine ran no cycle at all (a pause), the ring keeps its measurement.
  if (c + shared(q.cycles_executed).load(std::memory_order_relaxed) != 0) {
    t.speed_index = (t.speed_index + 1) % 32;
    t.speed_ring[t.speed_index] = c;
  }
  TimingMode mode = timing_mode();
  uint32_t low = min_clock_cycles(machine.options.minclock);
  uint32_t high = max_clock_cycles(machine.options.maxclock);
  uint32_t target = low;
  if (machine.options.frame) {
    uint64_t sum = 0;
    for (uint32_t e : t.speed_ring) sum += e;
    uint64_t measured = sum / mode.ring_divisor * 10;
    target = static_cast<uint32_t>(measured < low ? low : measured > high ? high : measured);
  }
  shared(q.target_cycle_base).store(target, std::memory_order_relaxed);
  shared(t.pacer.frame_duration).store(mode.frame_duration_us, std::memory_order_relaxed);
  rtc_poll_tick();
}

void fast_tick() {
  TimerState& t = machine.timer;
  shared(t.pacer.real_time).fetch_add(t.pacer.fast_period_us, std::memory_order_relaxed);
  joystick_fast_tick();
}

void pace_forget_lag() {
  RealTimePacer& p = machine.timer.pacer;
  shared(p.real_time).store(0, std::memory_order_relaxed);
  p.emulated_time = 0;
}

void pace_frame(HostServices& h) {
  RealTimePacer& p = machine.timer.pacer;
  auto real = shared(p.real_time);
  int32_t& emulated = p.emulated_time;
  emulated += shared(p.frame_duration).load(std::memory_order_relaxed);
  int32_t a = real.load(std::memory_order_relaxed);
  if (emulated > a) {
    int32_t q = a / 1000;
    real.fetch_sub(1000 * q, std::memory_order_relaxed);
    emulated -= 1000 * q;
    int32_t ms = emulated / 1000;
    if (ms <= 0) return;
    // One sleep per frame, so it must be able to cover a whole frame (18.8 ms at the
    // longest): a shorter cap lets a fast host run ahead of real time for good, since the
    // lead it cannot sleep off keeps growing.
    if (ms > kMaxPaceSleepMs) ms = kMaxPaceSleepMs;
    real.fetch_sub(1000 * ms, std::memory_order_relaxed);
    emulated -= 1000 * ms;
    // The slow tick measures what the host can run. Time slept is time the host could
    // have run the machine in, at least at the pace it runs now, so it counts as the
    // cycles of that much of a frame; without it a host held to real time would measure
    // only the cycles it was given, and the clock could never rise above its lower limit.
    // Only time really slept counts (a headless host does not sleep at all).
    uint64_t before = h.performance_counter();
    h.sleep_ms(static_cast<uint32_t>(ms));
    uint64_t frequency = h.performance_frequency();
    int32_t duration = shared(p.frame_duration).load(std::memory_order_relaxed);
    if (frequency != 0 && duration > 0) {
      uint64_t slept_us = (h.performance_counter() - before) * 1000000 / frequency;
      slept_us = std::min<uint64_t>(slept_us, 1000 * static_cast<uint64_t>(ms));
      uint64_t credit = static_cast<uint64_t>(machine.queue.cycle_base) * slept_us / static_cast<uint64_t>(duration);
      shared(machine.queue.cycles_since_tick).fetch_add(static_cast<uint32_t>(credit), std::memory_order_relaxed);
    }
  } else if (a / 1000 > emulated / 1000 + 500) {
    // More than half a second behind: catch up only a quarter of a second.
    emulated = 0;
    real.store(250000, std::memory_order_relaxed);
  } else {
    int32_t q = emulated / 1000;
    real.fetch_sub(1000 * q, std::memory_order_relaxed);
    emulated -= 1000 * q;
  }
}

}  // namespace koru
