// The RTC's refresh rules, its banks and the seconds signal.

#include "io/io_rtc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cpu/mc68_etc.h"
#include "cpu/memory.h"
#include "io/io_area.h"
#include "io/io_mfp.h"
#include "machine/io_emu.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

// Registers answer at odd addresses, so register n is at 0xE8A001 + 2n: 0xE8A01B is register 13,
// 0xE8A01D register 14 and 0xE8A01F register 15.
constexpr uint32_t kSeconds = 0xE8A001;
constexpr uint32_t kSecondsTens = 0xE8A003;
constexpr uint32_t kMode = 0xE8A01B;
constexpr uint32_t kTest = 0xE8A01D;
constexpr uint32_t kReset = 0xE8A01F;

// Each test starts from Tuesday 2026-12-22, 14:15:37 on a fake host clock, so a seconds units
// digit of 7 means a refresh has run and 0 means none has.
class RtcTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    host.time = {2026, 12, 22, 2, 14, 15, 37};
    machine.rtc.image[30] = 0x08;  // the seconds signal off, unless a test turns it on
  }

  // The image interleaves the banks: register n of bank 0 is at index 2n, of bank 1 at 2n + 1.
  // Registers 13-15 are shared and live at the even index, so register 15 is image[30].
  static uint8_t bank0(int n) { return machine.rtc.image[2 * n]; }
  static uint32_t countdown() { return machine.rtc.poll_countdown; }
  // Assigns the request word instead of adding to it, so whatever was pending is dropped and only
  // `code` is served.
  static void serve(uint32_t code) {
    machine.service_requests = service_bit(code);
    service_routine();
  }
  void at(int hour, int minute, int second) {
    host.time.hour = hour;
    host.time.minute = minute;
    host.time.second = second;
  }
  // The alarm line is active low: a raised alarm shows as a clear GPIP bit together with an armed
  // queue slot.
  static bool alarm_raised() { return !gpip_bit(kGpipRtcAlarm) && machine.queue.slot[kSlotRtcAlarm] > 0; }
  static void clear_alarm() {
    set_gpip(kGpipRtcAlarm, true);
    schedule(kSlotRtcAlarm, 0);
  }
};

// The countdown gates the polling: at 0, a second seconds read in a row refreshes and sets it to
// 6; above 0, such reads answer from the stored registers.
TEST_F(RtcTest, SecondsReadTwiceInARowRefreshTheClock) {
  EXPECT_EQ(bus_read8(kSeconds), 0u);  // nothing has filled the registers yet
  EXPECT_EQ(countdown(), 0u);
  // The refresh comes before the answer, so this same read already returns the 7 of 37 seconds.
  EXPECT_EQ(bus_read8(kSeconds), 7u);
  EXPECT_EQ(bank0(1), 3u);
  EXPECT_EQ(countdown(), 6u);
  // While the countdown runs, further polls leave the refresh to the slow tick.
  at(14, 15, 38);
  // This is again a seconds read straight after another, but the countdown is 6, so the old 7
  // comes back and not the 8 of 38.
  EXPECT_EQ(bus_read8(kSeconds), 7u);
  EXPECT_EQ(countdown(), 6u);
}

// The last two addresses lie past the sixteen registers, yet reading them breaks the pair just as
// a register read does.
TEST_F(RtcTest, AnyOtherReadBetweenTheSecondsReadsPreventsTheRefresh) {
  for (uint32_t between : {kSecondsTens, kReset, 0xE8A021u, 0xE8BFFFu}) {
    SCOPED_TRACE(between);
    bus_read8(kSeconds);
    bus_read8(between);
    EXPECT_EQ(bus_read8(kSeconds), 0u);
    EXPECT_EQ(countdown(), 0u);
    // Without this read, the seconds read just above would pair with the first one of the next
    // round and refresh the clock.
    bus_read8(between);  // the next round starts from another register again
  }
}

// In these cases bit 0 of the value picks the bank and the whole byte is stored: 0xFE gives bank 0
// and still reads back as 0xFE from the image.
TEST_F(RtcTest, ModeRegisterSelectsTheBankAndBankZeroAsksForARefresh) {
  struct Case {
    uint8_t value;
    uint8_t bank;
    uint32_t request;
  } cases[] = {{0x08, 0, kServiceRtcAccess}, {0x09, 1, 0}, {0xFE, 0, kServiceRtcAccess}, {0x01, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    machine.service_requests = 0;
    bus_write8(kMode, c.value);
    EXPECT_EQ(machine.rtc.bank, c.bank);
    // The write only posts the request; nothing is refreshed until service_routine() runs. A 0 in
    // the table stands for no request, so it must not go through service_bit().
    EXPECT_EQ(machine.service_requests, c.request ? service_bit(c.request) : 0u);
    EXPECT_EQ(bank0(13), c.value);
  }
}

TEST_F(RtcTest, BankOneHoldsWhatIsWrittenAndNeverRefreshes) {
  bus_write8(kMode, 0x09);
  bus_write8(kSeconds, 0x5A);  // whole bytes: nothing masks them to a digit
  bus_write8(kTest, 0x77);     // registers 13-15 are common to both banks
  // In bank 0 the second of these reads would refresh; here the stored byte stays and the
  // countdown is not started.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bus_read8(kSeconds), 0x5Au);
  EXPECT_EQ(countdown(), 0u);
  EXPECT_EQ(bank0(0), 0u);

  bus_write8(kMode, 0x08);
  EXPECT_EQ(bus_read8(kTest), 0x77u);
  // The read of kTest just before keeps this read from being the second in a row, and the request
  // posted by the mode write is not served, so bank 0 still shows 0.
  EXPECT_EQ(bus_read8(kSeconds), 0u);
  EXPECT_EQ(machine.rtc.image[1], 0x5Au);
}

// Turning the signal on presets the countdown to 0x40, which makes the access request that follows
// hold back its own refresh. The first refresh is then left to the slow tick.
TEST_F(RtcTest, EnablingTheSecondsSignalRefreshesFromTheNextSlowTick) {
  machine.rtc.image[30] = 0xFF;
  bus_write8(kReset, 0x08);  // signal stays off: stored only
  EXPECT_EQ(bank0(15), 0x08u);
  EXPECT_EQ(machine.service_requests, 0u);
  EXPECT_EQ(countdown(), 0u);

  bus_write8(kReset, 0x00);
  EXPECT_EQ(machine.service_requests, service_bit(kServiceRtcAccess));
  EXPECT_EQ(countdown(), 0x40u);
  service_routine();
  // Serving the request adds 6 to the running countdown: 0x40 + 6 = 0x46.
  EXPECT_EQ(countdown(), 0x46u);
  EXPECT_EQ(bank0(0), 0u);

  // The tick only counts down and sets the run flag; the refresh itself happens when the poll
  // request is served.
  rtc_poll_tick();
  EXPECT_EQ(countdown(), 0x45u);
  EXPECT_TRUE(run_flags_load() & kRunRtcPoll);
  serve(kServiceRtcPoll);
  EXPECT_EQ(bank0(0), 7u);
  // The seconds units went from 0 to 7 with the signal on, which is a change that raises the
  // alarm.
  EXPECT_TRUE(alarm_raised());
}

// Serving the request adds 6 in each case, but refreshes only if the countdown was 0 beforehand.
// The 0xEE marker tells a refresh (7) from none.
TEST_F(RtcTest, AccessRequestRefreshesOnlyWhenNoPollRuns) {
  struct Case {
    uint32_t before;
    bool refreshes;
    uint32_t after;
  } cases[] = {{0, true, 6}, {1, false, 7}, {0x40, false, 0x46}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    machine.rtc.image[0] = 0xEE;
    machine.rtc.poll_countdown = c.before;
    serve(kServiceRtcAccess);
    EXPECT_EQ(bank0(0) == 7, c.refreshes);
    EXPECT_EQ(countdown(), c.after);
  }
}

// A refresh compares the new time with the registers filled by the one before, so each case needs
// two refreshes: one to load `from`, one to move to `to`.
TEST_F(RtcTest, AlarmFollowsTheUnitsOfSecondsMinutesAndHours) {
  struct Case {
    int from[3];
    int to[3];
    uint8_t reset_register;
    bool alarm;
  } cases[] = {
      {{23, 59, 59}, {0, 0, 0}, 0x00, true},      // midnight: all three units change
      {{14, 15, 37}, {14, 15, 38}, 0x00, true},   // the next second
      {{13, 15, 37}, {14, 15, 37}, 0x00, true},   // only the hours units change
      {{14, 15, 37}, {14, 15, 37}, 0x00, false},  // the same second
      {{23, 59, 59}, {0, 0, 0}, 0x08, false},     // the seconds signal is off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    machine.rtc.image[30] = c.reset_register;
    at(c.from[0], c.from[1], c.from[2]);
    rtc_refresh();
    // Loading `from` can itself raise the alarm and set the countdown to 0x40, so both are cleared
    // to make the checks below speak for the second refresh alone.
    clear_alarm();
    machine.rtc.poll_countdown = 0;

    at(c.to[0], c.to[1], c.to[2]);
    rtc_refresh();
    EXPECT_EQ(alarm_raised(), c.alarm);
    EXPECT_EQ(gpip_bit(kGpipRtcAlarm), !c.alarm);
    // An alarm also starts the countdown at 0x40, which keeps the slow tick refreshing; without an
    // alarm, rtc_refresh() leaves it at 0.
    EXPECT_EQ(countdown(), c.alarm ? 0x40u : 0u);
  }
}

TEST_F(RtcTest, RefreshFillsBankZeroFromTheHostClock) {
  // The odd indexes up to 25 are bank 1's registers 0-12; the marker shows that a refresh leaves
  // them alone.
  for (int i = 1; i < 26; i += 2) machine.rtc.image[i] = 0xEE;
  rtc_refresh();
  // Units come before tens for seconds, minutes and hours, then the weekday, then day, month and
  // year in the same order. The year counts from 1980 and its tens carry 0xC0: 2026 - 1980 = 46
  // gives 6 and 0xC4.
  const uint8_t expected[13] = {7, 3, 5, 1, 4, 1, 2, 2, 2, 2, 1, 6, 0xC4};  // 2026-12-22 (Tue) 14:15:37
  for (int n = 0; n < 13; ++n) EXPECT_EQ(bank0(n), expected[n]) << "register " << n;
  for (int i = 1; i < 26; i += 2) EXPECT_EQ(machine.rtc.image[i], 0xEEu) << "bank 1 index " << i;

  // The tens are neither masked nor limited: 1979 is -1 year, giving units 9 and tens 0xC0 - 1 =
  // 0xBF, and 2140 is 160 years, giving 0xC0 + 16 = 0xD0.
  struct Year {
    int year;
    uint8_t units;
    uint8_t tens;
  } years[] = {{2000, 0, 0xC2}, {1999, 9, 0xC1}, {1979, 9, 0xBF}, {2140, 0, 0xD0}};
  for (const Year& y : years) {
    host.time.year = y.year;
    rtc_refresh();
    EXPECT_EQ(bank0(11), y.units) << y.year;
    EXPECT_EQ(bank0(12), y.tens) << y.year;
  }
}

TEST_F(RtcTest, BusWidthsAndUnassignedAddresses) {
  machine.rtc.image[0] = 0x37;
  machine.rtc.image[2] = 0x03;
  // Each word carries one register in its low byte and 0 in its high byte, so a long read returns
  // registers 0 and 1.
  EXPECT_EQ(bus_read32(0xE8A000), 0x00370003u);
  EXPECT_EQ(bus_read16(0xE8A000), 0x0037u);

  bus_write32(0xE8A01A, 0xAB09CD42);  // low bytes of both words: registers 13 and 14
  EXPECT_EQ(bank0(13), 0x09u);
  EXPECT_EQ(bank0(14), 0x42u);
  EXPECT_EQ(machine.rtc.bank, 1u);
  bus_write16(0xE8A01C, 0xFF5A);
  EXPECT_EQ(bank0(14), 0x5Au);

  // Even addresses can be reached only as part of a word or long; a byte access there is a bus
  // error in both directions.
  EXPECT_TRUE(faults([] { bus_read8(0xE8A000); }));
  EXPECT_EQ(machine.cpu.fault_address, 0xE8A000u);
  EXPECT_TRUE(machine.cpu.fault_status & 0x10);  // read cycle
  EXPECT_TRUE(faults([] { bus_write8(0xE8A01A, 0x08); }));
  EXPECT_FALSE(machine.cpu.fault_status & 0x10);
  // The faulting write of 0x08 did not reach register 13, which keeps the 0x09 of the long write.
  EXPECT_EQ(bank0(13), 0x09u);

  // Past the registers, reads give 0 and writes vanish without a bus error, so the image must
  // compare equal afterwards.
  Rtc before = machine.rtc;
  bus_write8(0xE8A021, 0xFF);
  bus_write16(0xE8A020, 0xFFFF);
  EXPECT_EQ(bus_read8(0xE8A021), 0u);
  EXPECT_EQ(bus_read16(0xE8BFFE), 0u);
  EXPECT_EQ(0, std::memcmp(before.image, machine.rtc.image, sizeof before.image));
}

TEST_F(RtcTest, ResetKeepsTheRegistersAndTheLastRead) {
  bus_read8(kSeconds);
  bus_write8(kMode, 0x09);
  machine.rtc.poll_countdown = 5;
  rtc_reset();
  EXPECT_EQ(machine.rtc.bank, 0u);
  EXPECT_EQ(countdown(), 0u);
  // Reset selects bank 0 without rewriting the mode register, so the stored 0x09 no longer matches
  // the bank in use.
  EXPECT_EQ(bank0(13), 0x09u);
  // The seconds read before the reset still pairs with the next one.
  EXPECT_EQ(bus_read8(kSeconds), 7u);
}

}  // namespace
}  // namespace koru::test
