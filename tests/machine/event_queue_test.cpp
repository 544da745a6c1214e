// The event queue and the service routine: picking, advancing, expiring each slot into its
// action, the reset, the frame's services.

#include "machine/io_clock.h"

#include <gtest/gtest.h>

#include "io/io_mfp.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"
#include "support/machine_fixture.h"

namespace koru::test {
namespace {

using EventQueueTest = MachineTest;

EventQueue& q() { return machine.queue; }

TEST_F(EventQueueTest, EmptyQueueHasNoBudget) {
  schedule(-1, 0);
  EXPECT_EQ(q().run_budget, 0xFFFFFFFFu);
}

TEST_F(EventQueueTest, PicksNearestSlotAndBreaksTiesByLowestIndex) {
  schedule(20, 500);
  schedule(9, 300);
  schedule(27, 300);
  EXPECT_EQ(q().next_slot, 9u);
  EXPECT_EQ(q().run_budget, 300u);
}

TEST_F(EventQueueTest, CancelledSlotIsNeverPicked) {
  schedule(5, 100);
  schedule(8, 400);
  schedule(5, 0);
  EXPECT_EQ(q().next_slot, 8u);
  EXPECT_EQ(q().run_budget, 400u);
  schedule(8, 0);
  EXPECT_EQ(q().run_budget, 0xFFFFFFFFu);
}

TEST_F(EventQueueTest, RepickOnlySubtractsExecutedCycles) {
  schedule(3, 1000);
  schedule(12, 5000);
  q().cycles_executed = 250;
  schedule(-1, 0);
  EXPECT_EQ(q().slot[3], 750);
  EXPECT_EQ(q().slot[12], 4750);
  EXPECT_EQ(q().slot[4], 0);
  EXPECT_EQ(q().cycles_executed, 0u);
  EXPECT_EQ(q().cycles_total, 250u);
  EXPECT_EQ(q().cycles_since_tick, 250u);
}

// A long instruction that passes both the display end (29) and the next frame start (24)
// leaves both expired; they are served in slot order, the frame start first.
TEST_F(EventQueueTest, SimultaneousExpiryIsServedInSlotOrder) {
  schedule(kSlotVDispEnd, 100);
  schedule(kSlotVSync, 150);
  q().cycles_executed = 400;
  schedule(-1, 0);
  EXPECT_EQ(q().slot[kSlotVSync], kSlotVSync + 1);
  EXPECT_EQ(q().slot[kSlotVDispEnd], kSlotVDispEnd + 1);
  EXPECT_EQ(q().next_slot, static_cast<uint32_t>(kSlotVSync));

  q().cycles_executed = q().run_budget;
  expire();
  EXPECT_EQ(machine.service_requests, service_bit(kServiceFrameStart));
}

TEST_F(EventQueueTest, ResetKeepsTheFrameAndRasterTiming) {
  for (int i = 0; i < kSlotCount; ++i) q().slot[i] = 10000;
  q().cycles_executed = 10;
  reset_slots();
  for (int i = 0; i < kSlotCount; ++i) {
    bool keeps = i == 6 || i == 14 || i == 15 || i == 24 || i == 25 || i == 28 || i == 29;
    EXPECT_EQ(q().slot[i], keeps ? 9990 : 0) << "slot " << i;
  }
}

// Each slot's expiry, slot by slot, as the machine wires it: MFP channel n for slots 0-15
// (7 idle; 12 and 14 with their follow-up services), level L for slots 16 + L (16 idle),
// the frame services for 24, 25, 28 and 29. The FM timers (26, 27) are the FM's tests.
TEST_F(EventQueueTest, EverySlotExpiresIntoItsAction) {
  constexpr uint32_t kRepick = 2;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (slot == kSlotFmTimerA || slot == kSlotFmTimerB) continue;
    construct_machine();
    set_default_options(machine.options, false);
    machine.cpu.store_sr(0x2700);  // masked: requests stay in the mask (level 7 excepted)
    schedule(slot, 1);
    q().cycles_executed = 1;
    expire();
    uint32_t mask = machine.cpu.irq.request_mask;
    uint32_t want_mask = 0, want_services = 0;
    if (slot < 16 && slot != 7) {
      want_mask = 1u << slot | 1u << 22;
      // The keyboard and raster channels post their follow-up beside the repick.
      want_services = service_bit(kRepick) | (slot == 12 ? service_bit(17) : slot == 14 ? service_bit(25) : 0);
    } else if (slot > 16 && slot <= 23) {
      want_mask = 1u << slot;
      want_services = service_bit(kRepick);
    } else if (slot >= 24) {
      want_services = service_bit(slot == 24 ? 5 : slot == 25 ? 14 : slot == 28 ? 23 : 24);
    }
    if (slot == 23) {
      EXPECT_EQ(machine.cpu.irq.level, 7u);  // the NMI is posted at once
    } else {
      EXPECT_EQ(mask, want_mask) << "slot " << slot;
    }
    EXPECT_EQ(machine.service_requests, want_services) << "slot " << slot;
  }
}

// A slot that does nothing when it expires (16); were it armed, it must still leave the
// queue, else advance() keeps it due for ever and no other slot is ever served.
TEST_F(EventQueueTest, SlotsThatDoNothingAreClearedOnExpiry) {
  schedule(kSlotLevel0, 100);
  schedule(kSlotTimerA, 500);
  ASSERT_EQ(q().next_slot, static_cast<uint32_t>(kSlotLevel0));
  q().cycles_executed = q().run_budget;
  expire();
  EXPECT_EQ(q().slot[kSlotLevel0], 0);
  EXPECT_EQ(machine.service_requests, 0u);
  EXPECT_EQ(q().next_slot, static_cast<uint32_t>(kSlotTimerA));
  EXPECT_EQ(q().run_budget, 400u);
}

TEST_F(EventQueueTest, MfpSlotRaisesItsChannelAndPostsARepick) {
  machine.cpu.store_sr(0x2700);  // masked: the request stays in the mask
  schedule(kSlotTimerA, 40);
  q().cycles_executed = 40;
  expire();
  EXPECT_EQ(machine.cpu.irq.request_mask & ((1u << 13) | (1u << 22)), (1u << 13) | (1u << 22));
  EXPECT_EQ(q().slot[kSlotTimerA], 0);
  EXPECT_EQ(machine.service_requests, service_bit(kServiceRepick));
  EXPECT_TRUE(run_flags_load() & kRunService);
}

TEST_F(EventQueueTest, KeyboardAndRasterSlotsPostTheirFollowUps) {
  struct Case {
    int slot;
    uint32_t service;
  } cases[] = {{kSlotKeyReceive, kServiceKeyboard}, {kSlotRasterIrq, kServiceRaster}};
  for (const Case& c : cases) {
    machine.service_requests = 0;
    schedule(c.slot, 1);
    q().cycles_executed = 1;
    expire();
    EXPECT_EQ(machine.service_requests, service_bit(kServiceRepick) | service_bit(c.service)) << "slot " << c.slot;
  }
}

TEST_F(EventQueueTest, TimerCReArmsItselfOnExpiry) {
  machine.mfp.image[kMfpIerb] = 0x20;
  machine.mfp.image[kMfpTcdcr] = 0x70;  // mode 7: prescale 200
  machine.mfp.image[kMfpTcdr] = 199;    // 200 ticks
  schedule(kSlotTimerC, 10);
  q().cycles_executed = 10;
  expire();
  // ((199 + 1) x 181818 / 72724) x 200 + 10
  EXPECT_EQ(q().slot[kSlotTimerC], (200 * 181818 / 72724) * 200 + 10);
}

TEST_F(EventQueueTest, LevelSevenIsPostedWhateverTheMask) {
  machine.cpu.store_sr(0x2700);
  schedule(kSlotNmi, 1);
  q().cycles_executed = 1;
  expire();
  EXPECT_EQ(machine.cpu.irq.pending, 1u);
  EXPECT_EQ(machine.cpu.irq.level, 7u);
  EXPECT_EQ(machine.cpu.irq.vector_offset, 31u * 4);
  EXPECT_EQ(machine.cpu.irq.request_mask & (1u << 23), 0u);
}

TEST_F(EventQueueTest, MaskedLevelStaysRequested) {
  machine.cpu.store_sr(0x2300);
  schedule(18, 1);  // level 2
  q().cycles_executed = 1;
  expire();
  EXPECT_EQ(machine.cpu.irq.pending, 0u);
  EXPECT_NE(machine.cpu.irq.request_mask & (1u << 18), 0u);
}

// ---- service routine ----

using ServiceRoutineTest = MachineTest;

TEST_F(ServiceRoutineTest, FrameStartArmsTheFrameFromTheCrtc) {
  machine.crtc.reg[4] = 567;
  machine.crtc.reg[5] = 5;
  machine.crtc.reg[6] = 40;
  machine.crtc.reg[7] = 552;
  machine.queue.target_cycle_base = 170000;
  machine.service_requests = service_bit(kServiceFrameStart);
  EXPECT_EQ(service_routine(), 1u);
  EXPECT_EQ(q().cycle_base, 170000u);
  EXPECT_EQ(q().slot[kSlotVSync], 170000);
  EXPECT_EQ(q().slot[kSlotVSyncEnd], 170000 * 6 / 567);
  EXPECT_EQ(q().slot[kSlotVDispStart], 170000 * 41 / 567);
  EXPECT_EQ(q().slot[kSlotVDispEnd], 170000 * 553 / 567);
  EXPECT_EQ(q().slot[kSlotRasterIrq], 170000 * 566 / 567);  // R09 = 0: the last line
  EXPECT_EQ(machine.frame_count, 1u);
  EXPECT_EQ(q().cycles_total, 0u);
}

TEST_F(ServiceRoutineTest, SmallVerticalTotalMeans567Lines) {
  machine.crtc.reg[4] = 0x20;
  machine.crtc.reg[7] = 100;
  machine.queue.target_cycle_base = 181818;
  machine.service_requests = service_bit(kServiceFrameStart);
  service_routine();
  EXPECT_EQ(q().slot[kSlotVDispEnd], 181818 * 101 / 567);
  // R09 = 0 and R04 - 1 = 31 lines
  EXPECT_EQ(q().slot[kSlotRasterIrq], 181818 * 31 / 567);
}

TEST_F(ServiceRoutineTest, NoRasterInterruptWhenR04AndR09AreZero) {
  machine.queue.target_cycle_base = 181818;
  machine.service_requests = service_bit(kServiceFrameStart);
  service_routine();
  EXPECT_LE(q().slot[kSlotRasterIrq], 0);
}

TEST_F(ServiceRoutineTest, DisplayEndCompletesTheFrame) {
  schedule(kSlotVDispEnd, 50);
  machine.service_requests = service_bit(kServiceVDispEnd);
  EXPECT_EQ(service_routine(), 0u);
  EXPECT_EQ(machine.service_requests, service_bit(kServiceFrameDone));
  EXPECT_TRUE(run_flags_load() & kRunService);
  EXPECT_EQ(q().slot[kSlotVDispEnd], 0);
}

TEST_F(ServiceRoutineTest, FrameDoneCodeIsLeftToTheLoop) {
  machine.service_requests = service_bit(kServiceFrameDone);
  EXPECT_EQ(service_routine(), 1u);
  EXPECT_EQ(machine.service_requests, service_bit(kServiceFrameDone));
}

TEST_F(ServiceRoutineTest, NmiStopsTheLoopOrRaisesLevelSeven) {
  machine.options.nmidebug = 1;
  machine.service_requests = service_bit(kServiceNmi);
  service_routine();
  EXPECT_EQ(run_flags_load(), kRunStop | kRunLeave);
  EXPECT_EQ(q().slot[kSlotNmi], 0);

  run_flags_store(0);
  machine.options.nmidebug = 0;
  machine.service_requests = service_bit(kServiceNmi);
  service_routine();
  EXPECT_EQ(q().slot[kSlotNmi], 1);
}

TEST_F(ServiceRoutineTest, PowerArmsThePowerSwitchChannel) {
  machine.service_requests = service_bit(kServicePower);
  service_routine();
  EXPECT_EQ(q().slot[kSlotPowerSwitch], 1);
}

}  // namespace
}  // namespace koru::test
