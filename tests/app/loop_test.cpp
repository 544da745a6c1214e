// The emulation loop: frames per pass, the inactive window, the power switch, the frame
// limit, the leave flag.

#include "app/koru_dlg.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/init.h"
#include "app/load_cfg.h"
#include "cpu/memory.h"
#include "io/io_mfp.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"
#include "platform/front_end.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"

namespace koru::test {
namespace {

class LoopTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    folder.install_roms();  // the IPL ROM idles in a BRA.S *
    front_end().machine_active = 1;
    ASSERT_EQ(machine_startup(), 0);
  }

  StartFolder folder;

  void run_passes(uint64_t passes, int32_t speed) {
    machine.options.speed = speed;
    apply_settings();
    host.max_pumps = host.pumps + passes;
    emulation_loop(host, 0);
  }

  static std::vector<uint64_t> differences(const std::vector<uint64_t>& v) {
    std::vector<uint64_t> d;
    uint64_t last = 0;
    for (uint64_t x : v) {
      d.push_back(x - last);
      last = x;
    }
    return d;
  }
};

TEST_F(LoopTest, DrawingIntervalSetsFramesPerPass) {
  struct Case {
    int32_t speed;
    std::vector<uint64_t> frames_per_draw;
  } cases[] = {
      // clang-format off
      {0, {1, 1, 1, 1}},
      {2, {3, 3, 3, 3}},
      {4, {8, 8, 8, 8}},
      {5, {1, 2, 1, 2}},  // x1.5: two drawn frames in three
      // clang-format on
  };
  for (const Case& c : cases) {
    SetUp();
    run_passes(4, c.speed);
    EXPECT_EQ(differences(host.frames_at_draw), c.frames_per_draw) << "SPEED " << c.speed;
    host = FakeHost{};
  }
}

TEST_F(LoopTest, InactiveWindowWithoutBackgroundSleepsAndRunsNothing) {
  host.focus = false;
  machine.options.backg = 0;
  run_passes(5, 0);
  EXPECT_EQ(host.frames, 0u);
  EXPECT_EQ(host.sleeps, std::vector<uint32_t>(5, 32));
  EXPECT_EQ(machine.host_muted, 1u);
}

TEST_F(LoopTest, InactiveWindowWithBackgroundRunsOnePassInSixteen) {
  host.focus = false;
  machine.options.backg = 1;
  machine.options.frame = 0;  // no pacing sleeps to confuse the count
  run_passes(48, 0);
  EXPECT_EQ(host.frames, 3u);
  EXPECT_TRUE(host.sleeps.empty());
}

TEST_F(LoopTest, PowerSwitchKeepsAnInactiveWindowRunning) {
  host.focus = false;
  machine.options.backg = 0;
  set_gpip(kGpipPowerSwitch, true);
  run_passes(4, 0);
  EXPECT_EQ(host.frames, 4u);
}

TEST_F(LoopTest, StopsAfterTheFrameTheHostAskedFor) {
  host.stop_after_frames = 5;
  run_passes(1000, 2);  // three frames per pass: the second pass stops after two
  EXPECT_EQ(host.frames, 5u);
  EXPECT_EQ(host.frames_at_draw, (std::vector<uint64_t>{3, 5}));
}

TEST_F(LoopTest, LeaveFlagEndsTheLoopWithoutDrawing) {
  machine.options.nmidebug = 1;
  machine.service_requests = 0;
  command_nmi();
  run_passes(10, 0);
  EXPECT_EQ(host.frames, 0u);
  EXPECT_TRUE(host.frames_at_draw.empty());
  EXPECT_EQ(host.pumps, 1u);
}

TEST_F(LoopTest, TitleShowsSpeedAndRatesAfter800ms) {
  host.ms_per_pump = 100;
  run_passes(8, 0);
  EXPECT_TRUE(host.titles.empty());  // 800 ms have not yet been exceeded
  run_passes(2, 0);
  ASSERT_EQ(host.titles.size(), 1u);
  // The texts parse back in their own formats.
  int whole, tenth, vsync, draw, base;
  char tail;
  EXPECT_EQ(std::sscanf(host.titles[0].c_str(), "X68000 %d.%1dMHz %df/s:%df/s%c", &whole, &tenth, &vsync, &draw, &tail),
            4)
      << host.titles[0];
  EXPECT_EQ(std::sscanf(host.info[0].c_str(), "draw= %d  vsync=%d cycle.base=%d%c", &draw, &vsync, &base, &tail), 3)
      << host.info[0];
  EXPECT_EQ(base, static_cast<int>(host.cycle_base_at_title[0]));
  // The counters restarted at the refresh in pass 9: pass 10 started one frame, and the
  // frames of passes 9 and 10 were drawn after it.
  EXPECT_EQ(machine.frame_count - front_end().frames_at_title, 1u);
  EXPECT_EQ(front_end().draw_count, 2u);
}

TEST_F(LoopTest, TitleWithoutAdaptiveClockMeasuresAgainstTenMegahertz) {
  machine.options.frame = 0;
  host.ms_per_pump = 1000;
  run_passes(1, 0);
  // One frame in 1000 ms against 55 frames a second at 10 MHz: 0.18 MHz.
  ASSERT_EQ(host.titles.size(), 1u);
  EXPECT_EQ(host.titles[0], "X68000 0.2MHz 1f/s:0f/s");
}

TEST_F(LoopTest, NmiAndPowerWaitForAPendingRequest) {
  machine.service_requests = service_bit(kServiceFrameStart);
  command_nmi();
  command_power();
  EXPECT_EQ(machine.service_requests, service_bit(kServiceFrameStart));
  EXPECT_FALSE(gpip_bit(kGpipPowerSwitch));
  EXPECT_EQ(front_end().panel_refresh_countdown, 0u);

  machine.service_requests = 0;
  command_power();
  EXPECT_EQ(machine.service_requests, service_bit(kServicePower));
  EXPECT_TRUE(gpip_bit(kGpipPowerSwitch));
  EXPECT_EQ(front_end().panel_refresh_countdown, 2u);
  machine.service_requests = 0;
  command_nmi();
  EXPECT_EQ(machine.service_requests, service_bit(kServiceNmi));
}

TEST_F(LoopTest, ResetWhileActiveResetsInPlace) {
  machine.service_requests = service_bit(kServiceRtcAccess);
  EXPECT_EQ(command_reset(host), DialogResult::kKeepOpen);
  EXPECT_EQ(machine.service_requests, 0u);
  EXPECT_EQ(machine.cpu.sr(), 0x2700u);
  EXPECT_EQ(front_end().machine_active, 1u);
}

TEST_F(LoopTest, ResetCommandStartsRunsAndStopsTheMachine) {
  front_end().machine_active = 0;
  host.stop_after_frames = 2;
  EXPECT_EQ(command_reset(host), DialogResult::kCloseOk);
  EXPECT_EQ(host.frames, 2u);
  EXPECT_EQ(front_end().machine_active, 0u);
}

TEST_F(LoopTest, AcPlugClosesAnIdleWindowAndStopsARunningLoop) {
  front_end().machine_active = 0;
  EXPECT_EQ(command_ac_plug(), DialogResult::kCloseCancel);
  front_end().machine_active = 1;
  EXPECT_EQ(command_ac_plug(), DialogResult::kKeepOpen);
  EXPECT_EQ(main_dialog().stop_request, 3u);
}

}  // namespace
}  // namespace koru::test
