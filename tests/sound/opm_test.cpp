// The OPM's timers, their flags and interrupts, and reloads while counting.

#include "sound/io_fm.h"

#include <gtest/gtest.h>

#include "app/init.h"
#include "cpu/memory.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

constexpr uint32_t kAddress = 0xE90001;
constexpr uint32_t kData = 0xE90003;

class OpmTest : public IoTest {
 protected:
  static void opm(uint32_t r, uint32_t v) {
    bus_write8(kAddress, r);
    bus_write8(kData, v);
  }
  static void set_clka(uint32_t clka) {
    opm(0x10, clka >> 2);
    opm(0x11, clka & 3);
  }
  static uint32_t status() { return bus_read8(kData); }
  static int64_t slot(int n) { return machine.queue.slot[n]; }
  static uint32_t cycle_base() { return machine.queue.cycle_base; }

  // Lets the CPU run until the nearest slot expires and serves it.
  static void run_to_next_event() {
    machine.queue.cycles_executed = machine.queue.run_budget;
    schedule(-1, 0);
    expire();
  }
};

// Timer A with CLKA 0x3FF runs one step, a 1136th of a frame. Its flag and the MFP
// interrupt (slot 3) come only with IRQ enable A; the timer keeps running either way.
TEST_F(OpmTest, TimerAOverflowSetsTheFlagOnlyWithItsIrqEnabled) {
  struct Case {
    uint8_t control;
    uint32_t status;
    int64_t fm_int;
  } cases[] = {{0x15, 0x01, 2}, {0x01, 0x00, 0}};
  for (const Case& c : cases) {
    opm(0x14, 0x30);
    set_clka(0x3FF);
    opm(0x14, c.control);
    const int64_t period = cycle_base() / 1136;
    ASSERT_EQ(slot(kSlotFmTimerA), period) << int{c.control};
    EXPECT_EQ(status(), 0u);
    run_to_next_event();
    EXPECT_EQ(status(), c.status) << int{c.control};
    EXPECT_EQ(slot(kSlotFmInt), c.fm_int) << int{c.control};
    EXPECT_EQ(slot(kSlotFmTimerA), period) << int{c.control};
    schedule(kSlotFmInt, 0);
  }
}

TEST_F(OpmTest, TimerBPeriodAndFlag) {
  opm(0x12, 0xC0);
  opm(0x14, 0x2A);                                         // load B, IRQ enable B, clear flag B
  const int64_t period = 64 * int64_t{cycle_base()} / 71;  // 64 steps of 1024 clocks
  ASSERT_EQ(slot(kSlotFmTimerB), period);
  EXPECT_EQ(slot(kSlotFmTimerA), 0);
  run_to_next_event();
  EXPECT_EQ(status(), 0x02u);
  EXPECT_EQ(slot(kSlotFmInt), 2);
  EXPECT_EQ(slot(kSlotFmTimerB) - period, 0) << "whole cycles: a fraction carried at most";
}

// The timers count the chip's 4 MHz clock: a timer A step is 64 clocks (16 us), a timer
// B step 1024 (256 us). A frame (cycle_base cycles) is 72704 clocks (1136 samples of the
// synthesis): the overflows are measured in cycles over many periods and converted with
// that, at the default cycle_base and at a 16 MHz one (the frame stays, the cycles grow).
TEST_F(OpmTest, TimerPeriodsCountTheChipsClock) {
  struct Case {
    int timer;
    uint32_t value;  // CLKA or CLKB
    double us;       // the chip's period
  } cases[] = {
      {0, 0x000, 16384.0}, {0, 0x200, 8192.0}, {0, 0x3F0, 256.0}, {0, 0x3FF, 16.0},
      {1, 0x00, 65536.0},  {1, 0xC0, 16384.0}, {1, 0xF0, 4096.0}, {1, 0xFF, 256.0},
  };
  for (uint32_t base : {181818u, 290908u}) {
    for (const Case& c : cases) {
      machine.queue.cycle_base = base;
      opm(0x14, 0x30);
      if (c.timer == 0) {
        set_clka(c.value);
      } else {
        opm(0x12, c.value);
      }
      opm(0x14, c.timer == 0 ? 0x01 : 0x02);  // load, no interrupt
      const int slot_n = c.timer == 0 ? kSlotFmTimerA : kSlotFmTimerB;
      // Long enough that a wrong whole-cycle rounding would show.
      const int overflows = c.us < 1000 ? 2000 : 50;
      uint64_t first = 0;
      for (int i = 0; i <= overflows; ++i) {
        ASSERT_EQ(machine.queue.next_slot, static_cast<uint32_t>(slot_n));
        run_to_next_event();
        if (i == 0) first = machine.queue.cycles_lifetime;
      }
      const double cycles = static_cast<double>(machine.queue.cycles_lifetime - first) / overflows;
      const double us = cycles * (1136 * 16.0) / base;
      EXPECT_NEAR(us / c.us, 1.0, 1e-6) << "timer "
                                        << "AB"[c.timer] << " value " << c.value << " base " << base << ": " << us
                                        << " us";
    }
  }
}

TEST_F(OpmTest, LoadBitsSelectTheRunningTimers) {
  struct Case {
    uint8_t control;
    bool a, b;
  } cases[] = {{0x00, false, false}, {0x01, true, false}, {0x02, false, true}, {0x03, true, true}};
  for (const Case& c : cases) {
    opm(0x14, 0x03);
    opm(0x14, c.control);
    EXPECT_EQ(slot(kSlotFmTimerA) > 0, c.a) << int{c.control};
    EXPECT_EQ(slot(kSlotFmTimerB) > 0, c.b) << int{c.control};
  }
}

TEST_F(OpmTest, Control0x30ClearsBothFlagsAndStopsBothTimers) {
  set_clka(0x3FF);
  opm(0x12, 0xFF);
  opm(0x14, 0x0F);
  fm_timer_overflow(0);
  fm_timer_overflow(1);
  ASSERT_EQ(status(), 0x03u);
  opm(0x14, 0x30);
  EXPECT_EQ(status(), 0x00u);
  EXPECT_EQ(slot(kSlotFmTimerA), 0);
  EXPECT_EQ(slot(kSlotFmTimerB), 0);
}

TEST_F(OpmTest, FlagResetBitsClearOneFlagEach) {
  machine.opm.reg[0] = 0x03;
  opm(0x14, 0x10);
  EXPECT_EQ(status(), 0x02u);
  machine.opm.reg[0] = 0x03;
  opm(0x14, 0x20);
  EXPECT_EQ(status(), 0x01u);
}

// Rewriting the control register while a timer counts keeps its phase, unless what is
// left is longer than the new period.
TEST_F(OpmTest, ReloadWhileCountingKeepsThePhaseUnlessTheNewPeriodIsShorter) {
  const int64_t fast = cycle_base() / 1136;                  // CLKA 0x3FF
  const int64_t slow = 1024 * int64_t{cycle_base()} / 1136;  // CLKA 0
  set_clka(0x3FF);
  opm(0x14, 0x15);
  machine.queue.cycles_executed = 100;
  opm(0x14, 0x15);
  EXPECT_EQ(slot(kSlotFmTimerA), fast - 100);  // same period: left alone
  EXPECT_EQ(machine.queue.run_budget, static_cast<uint32_t>(fast - 100));
  set_clka(0);
  opm(0x14, 0x15);
  EXPECT_EQ(slot(kSlotFmTimerA), fast - 100);  // longer period: left alone
  opm(0x14, 0x00);
  opm(0x14, 0x15);
  EXPECT_EQ(slot(kSlotFmTimerA), slow);  // stopped timer: starts afresh
  opm(0x14, 0x00);
  set_clka(0x3FE);
  opm(0x14, 0x15);
  machine.queue.cycles_executed = 100;
  set_clka(0x3FF);
  opm(0x14, 0x15);
  EXPECT_EQ(slot(kSlotFmTimerA), fast);  // what was left (2 x fast - 100) is longer: restarted
}

TEST_F(OpmTest, EveryReadOfTheSlotAnswersTheStatus) {
  machine.opm.reg[0] = 0x03;
  for (uint32_t a : {0xE90000u, 0xE90001u, 0xE90003u, 0xE91FFFu}) EXPECT_EQ(bus_read8(a), 0x03u) << std::hex << a;
  EXPECT_EQ(bus_read16(0xE90002), 0x0003u);
  EXPECT_EQ(bus_read32(0xE90000), 0x00030003u);
  machine.opm.reg[0] = 0xFC;  // only the two flags are visible, never busy
  EXPECT_EQ(bus_read8(0xE90003), 0x00u);
}

TEST_F(OpmTest, WordAndLongWritesGoByteByByte) {
  bus_write32(0xE90000, 0x00200007);  // address 0x20, then data 0x07
  EXPECT_EQ(machine.opm.address, 0x20u);
  EXPECT_EQ(machine.opm.reg[0x20], 0x07u);
  bus_write16(0xE90000, 0x0028);
  bus_write16(0xE90002, 0x0033);
  EXPECT_EQ(machine.opm.reg[0x28], 0x33u);
  // Other addresses of the slot are ignored.
  bus_write8(0xE90005, 0x40);
  bus_write8(0xE90000, 0x30);
  EXPECT_EQ(machine.opm.address, 0x28u);
  EXPECT_EQ(machine.opm.reg[0x28], 0x33u);
}

// Register 0 does not exist on the chip: writing it leaves the overflow flags alone.
TEST_F(OpmTest, WritingRegister0KeepsTheFlags) {
  machine.opm.reg[0] = 0x01;
  opm(0x00, 0xFE);
  EXPECT_EQ(status(), 0x01u);
  opm(0x00, 0x03);
  EXPECT_EQ(status(), 0x01u);
}

TEST_F(OpmTest, MachineResetStopsTheTimersAndKeepsTheImage) {
  set_clka(0x200);
  opm(0x14, 0x0F);
  machine.opm.reg[0] = 0x01;
  machine_reset();
  EXPECT_EQ(slot(kSlotFmTimerA), 0);
  EXPECT_EQ(slot(kSlotFmTimerB), 0);
  EXPECT_EQ(machine.opm.reg[0x10], 0x80u);
  EXPECT_EQ(machine.opm.reg[0x14], 0x0Fu);
  EXPECT_EQ(status(), 0x01u);
}

}  // namespace
}  // namespace koru::test
