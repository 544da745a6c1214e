// The emulated-time timers: ticks at their own cycle, frames of one length.

#include "host/emulated_timers.h"

#include <gtest/gtest.h>

#include "app/init.h"
#include "app/koru_dlg.h"
#include "app/pacing.h"
#include "machine/machine_state.h"
#include "platform/front_end.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"

namespace koru::test {
namespace {

// Records the cycle at which every frame completes.
class FrameClockHost : public FakeHost {
 public:
  std::vector<uint64_t> frame_ends;
  bool frame_completed() override {
    frame_ends.push_back(machine.queue.cycles_lifetime + executed_cycles(machine.queue));
    return FakeHost::frame_completed();
  }
};

class EmulatedTimersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    construct_machine();
    set_default_options(machine.options, false);
    apply_settings();
    set_host(&host);
    folder.install_roms();
    front_end().machine_active = 1;
    ASSERT_EQ(machine_startup(), 0);
  }
  void TearDown() override { set_host(nullptr); }

  // Frame lengths in cycles of a run of `frames` frames.
  std::vector<uint64_t> run(uint64_t frames) {
    host.stop_after_frames = frames;
    emulation_loop(host, 0);
    std::vector<uint64_t> lengths;
    for (size_t i = 1; i < host.frame_ends.size(); ++i) lengths.push_back(host.frame_ends[i] - host.frame_ends[i - 1]);
    return lengths;
  }

  FrameClockHost host;
  StartFolder folder;
};

TEST_F(EmulatedTimersTest, FramesSettleToOneLength) {
  machine.options.frame = 1;
  std::vector<uint64_t> lengths = run(120);
  ASSERT_EQ(lengths.size(), 119u);
  // Once the speed ring holds only measured ticks (32 ticks of 20 ms, some 55 frames),
  // every tick has measured exactly 200000 cycles: 6400000 / 393 x 10 in the 15 kHz mode.
  for (size_t i = 60; i < lengths.size(); ++i) EXPECT_EQ(lengths[i], 162840u) << "frame " << i;
  EXPECT_EQ(machine.queue.cycle_base, 162840u);
}

TEST_F(EmulatedTimersTest, TicksFireAtTheirOwnCycle) {
  uint32_t ticks = 0;
  static uint64_t fired_at[8];
  static uint32_t* count;
  count = &ticks;
  EmulatedTimers& t = host.timer_source;
  int32_t id = t.start_periodic(3, [] {
    if (*count < 8) fired_at[*count] = machine.queue.cycles_lifetime;
    ++*count;
  });
  host.stop_after_frames = 4;
  emulation_loop(host, 0);
  t.stop(id);
  ASSERT_GE(ticks, 8u);
  // 3 ms is 30000 cycles; a tick fires at the first instruction boundary past its cycle
  // (BRA.S takes 10 cycles), inside the slice.
  uint64_t start = fired_at[0] - 30000;
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_GE(fired_at[i], start + 30000 * (i + 1));
    EXPECT_LT(fired_at[i], start + 30000 * (i + 1) + 10);
  }
}

}  // namespace
}  // namespace koru::test
