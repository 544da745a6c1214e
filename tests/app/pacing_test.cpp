// The slow and fast ticks: the speed measurement, cycles per frame within the clock
// limits, the timing mode.

#include "app/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "machine/machine_state.h"
#include "support/machine_fixture.h"

namespace koru::test {
namespace {

class PacingTest : public MachineTest {
 protected:
  // One slow tick after the host ran `cycles` in it.
  void tick_after(uint32_t cycles) {
    machine.queue.cycles_since_tick = cycles;
    slow_tick();
  }
  uint32_t target() const { return machine.queue.target_cycle_base; }
};

TEST_F(PacingTest, StartResetsTheSpeedMeasurement) {
  start_timers(host);
  EXPECT_EQ(machine.queue.cycle_base, 162279u);
  EXPECT_EQ(target(), 162279u);
  for (uint32_t e : machine.timer.speed_ring) EXPECT_EQ(e, 90155u);
  EXPECT_NE(machine.timer.slow_id, 0);
  EXPECT_NE(machine.timer.fast_id, 0);
  EXPECT_EQ(machine.timer.pacer.fast_period_us, 1000);
  stop_timers(host);
  EXPECT_EQ(machine.timer.slow_id, 0);
}

TEST_F(PacingTest, SlowHostSettlesAtTheLowerLimit) {
  machine.options.frame = 1;
  machine.options.minclock = 0;  // 10 MHz
  start_timers(host);
  for (int i = 0; i < 40; ++i) tick_after(100000);  // half of the 200000 needed
  EXPECT_EQ(target(), 181818u);
}

TEST_F(PacingTest, UnlimitedClockFollowsTheMeasuredSpeed) {
  machine.options.frame = 1;
  machine.options.maxclock = 3;
  start_timers(host);
  for (int i = 0; i < 32; ++i) tick_after(1000000);
  EXPECT_EQ(target(), 32000000u / 393 * 10);
  for (int i = 0; i < 32; ++i) tick_after(400000000);
  EXPECT_EQ(target(), 18181800u);
}

TEST_F(PacingTest, WithoutFrameTheLowerLimitIsUsed) {
  machine.options.frame = 0;
  machine.options.minclock = 1;
  tick_after(5000000);
  EXPECT_EQ(target(), 90909u);
}

TEST_F(PacingTest, TimingModeFollowsTheCrtcAndSystemPort) {
  tick_after(1);
  EXPECT_EQ(machine.timer.pacer.frame_duration, 16285);
  machine.system_port.reg[7] = 0x02;
  tick_after(1);
  EXPECT_EQ(machine.timer.pacer.frame_duration, 18824);
  machine.crtc.reg[20] = 0x10;
  tick_after(1);
  EXPECT_EQ(machine.timer.pacer.frame_duration, 18028);
}

TEST_F(PacingTest, PauseLeavesTheRingUnchanged) {
  start_timers(host);
  uint32_t index = machine.timer.speed_index;
  tick_after(0);
  EXPECT_EQ(machine.timer.speed_index, index);
  tick_after(7);
  EXPECT_EQ(machine.timer.speed_ring[machine.timer.speed_index], 7u);
}

TEST_F(PacingTest, RtcPollCountdownRaisesTheDeferredRequest) {
  machine.rtc.poll_countdown = 2;
  tick_after(1);
  EXPECT_EQ(run_flags_load(), kRunRtcPoll);
  run_flags_store(0);
  tick_after(1);
  tick_after(1);
  EXPECT_EQ(run_flags_load(), kRunRtcPoll);
  EXPECT_EQ(machine.rtc.poll_countdown, 0u);
}

TEST_F(PacingTest, PacerSleepsOffTheLeadAtMost20msAFrame) {
  RealTimePacer& p = machine.timer.pacer;
  p.frame_duration = 18000;
  p.real_time = 2500;
  p.emulated_time = 0;
  pace_frame(host);
  // B = 18000 > A = 2500: both drop by 2000; B / 1000 = 16 ms.
  EXPECT_EQ(host.sleeps, std::vector<uint32_t>{16});
  EXPECT_EQ(p.real_time, 500 - 16000);
  EXPECT_EQ(p.emulated_time, 0);
  p.real_time = 2500;
  p.emulated_time = 10000;
  pace_frame(host);  // 26 ms ahead: one sleep of at most 20 ms
  EXPECT_EQ(host.sleeps.back(), 20u);
  EXPECT_EQ(p.emulated_time, 26000 - 20000);
}

// A host whose clock runs on while it sleeps.
class SleepingHost : public FakeHost {
 public:
  void sleep_ms(uint32_t ms) override {
    FakeHost::sleep_ms(ms);
    now_ms += ms;
  }
};

// The loop's pacing against a fake host clock: the fast tick adds its period to the real
// time accumulator as the clock passes each millisecond, the slow tick every 20 ms, and
// every frame costs the host `frame_cost_us` before the pacer runs.
class PacedRun {
 public:
  explicit PacedRun(FakeHost& host) : host_(host) {}
  int64_t clock_us = 0;

  void pass_time(int64_t us) {
    for (int64_t end = clock_us + us; clock_us < end;) {
      int64_t next_ms = (clock_us / 1000 + 1) * 1000;
      int64_t step = std::min(next_ms, end) - clock_us;
      clock_us += step;
      if (clock_us % 1000 == 0) {
        fast_tick();
        if (clock_us % 20000 == 0) slow_tick();
      }
    }
  }
  // One frame: its cycles, its cost on the host, then the pacer's sleep.
  void frame(int64_t frame_cost_us) {
    machine.queue.cycle_base = machine.queue.target_cycle_base;
    machine.queue.cycles_since_tick += machine.queue.cycle_base;
    pass_time(frame_cost_us);
    size_t before = host_.sleeps.size();
    pace_frame(host_);
    slept = host_.sleeps.size() > before;
    if (slept) pass_time(host_.sleeps.back() * 1000);
  }
  bool slept = false;

 private:
  FakeHost& host_;
};

class PacedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    construct_machine();
    set_default_options(machine.options, false);
    apply_settings();
    set_host(&host);
  }
  void TearDown() override { set_host(nullptr); }
  SleepingHost host;
};

TEST_F(PacedRunTest, FastHostIsHeldAtTheMachinesFrameRate) {
  machine.options.frame = 1;
  start_timers(host);
  machine.timer.pacer.fast_period_us = 1000;
  PacedRun run(host);
  for (int i = 0; i < 200; ++i) run.frame(1000);  // settle
  int64_t start = run.clock_us;
  for (int i = 0; i < 1000; ++i) run.frame(1000);
  // 1000 frames of the 15 kHz mode's 16285 us each, within a millisecond.
  EXPECT_NEAR(static_cast<double>(run.clock_us - start), 1000 * 16285.0, 1000.0);
  // The time it sleeps is time it could run in: the clock rises to the upper limit.
  EXPECT_EQ(machine.queue.target_cycle_base, 181818u);
}

TEST_F(PacedRunTest, AStallResumesAQuarterSecondBehind) {
  machine.options.frame = 1;
  start_timers(host);
  machine.timer.pacer.fast_period_us = 1000;
  PacedRun run(host);
  for (int i = 0; i < 100; ++i) run.frame(1000);
  run.pass_time(600000);  // the host stops the emulation for 600 ms
  int catching_up = 0;
  for (run.frame(1000); !run.slept; run.frame(1000)) ++catching_up;
  // 250 ms behind at 15.285 ms gained per frame: 16 frames without a sleep, not 39.
  EXPECT_GE(catching_up, 15);
  EXPECT_LE(catching_up, 17);
}

TEST_F(PacedRunTest, HalfSpeedHostSettlesAtTheLowerLimit) {
  machine.options.frame = 1;
  machine.options.minclock = 1;  // 5 MHz
  start_timers(host);
  machine.timer.pacer.fast_period_us = 1000;
  PacedRun run(host);
  // Every frame costs the host twice the frame's duration: the slow ticks measure half
  // the cycles a frame needs.
  for (int i = 0; i < 400; ++i) run.frame(2 * 16285);
  EXPECT_EQ(machine.queue.target_cycle_base, 90909u);
}

TEST_F(PacingTest, LaggingMoreThanHalfASecondCatchesUpAQuarter) {
  RealTimePacer& p = machine.timer.pacer;
  p.frame_duration = 18000;
  p.emulated_time = 0;
  p.real_time = 700000;
  pace_frame(host);
  EXPECT_TRUE(host.sleeps.empty());
  EXPECT_EQ(p.emulated_time, 0);
  EXPECT_EQ(p.real_time, 250000);
}

TEST_F(PacingTest, SmallLagKeepsTheRemainder) {
  RealTimePacer& p = machine.timer.pacer;
  p.frame_duration = 18000;
  p.emulated_time = 500;
  p.real_time = 40000;
  pace_frame(host);
  EXPECT_TRUE(host.sleeps.empty());
  EXPECT_EQ(p.emulated_time, 500);  // 18500 - 18000
  EXPECT_EQ(p.real_time, 22000);
}

// A host whose finest period is coarser than 20 ms gets a slow tick of that period.
class CoarseTimers : public EmulatedTimers {
 public:
  CoarseTimers() : EmulatedTimers(25) {}
  int32_t start_periodic(uint32_t period_ms, Tick tick) override {
    periods.push_back(period_ms);
    return EmulatedTimers::start_periodic(period_ms, tick);
  }
  std::vector<uint32_t> periods;
};

class CoarseHost : public FakeHost {
 public:
  TimerSource& timers() override { return coarse; }
  CoarseTimers coarse;
};

TEST(PacingCoarse, SlowTickTakesTheFinestPeriodAbove20ms) {
  construct_machine();
  CoarseHost h;
  set_host(&h);
  start_timers(h);
  EXPECT_EQ(h.coarse.periods, (std::vector<uint32_t>{25, 25}));
  EXPECT_EQ(machine.timer.pacer.fast_period_us, 25000);
  set_host(nullptr);
}

class NoTimers : public EmulatedTimers {
 public:
  bool capabilities(uint32_t&, uint32_t&) override { return false; }
};
class NoTimerHost : public FakeHost {
 public:
  TimerSource& timers() override { return none; }
  NoTimers none;
};

TEST(PacingFailure, MissingTimersAreReported) {
  construct_machine();
  NoTimerHost h;
  set_host(&h);
  start_timers(h);
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_EQ(h.messages[0], "タイマー割り当て|タイマーが使用出来ません。\nタイマーを解放してKORUを再起動してください。");
  EXPECT_EQ(machine.timer.slow_id, 0);
  set_host(nullptr);
}

}  // namespace
}  // namespace koru::test
