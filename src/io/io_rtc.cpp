// The RTC's registers, their refresh from the host's local time, and the alarm's one-
// second requests.

#include "io/io_rtc.h"

#include <atomic>

#include "cpu/memory.h"
#include "io/io_area.h"
#include "io/io_mfp.h"
#include "machine/io_clock.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"
#include "platform/host.h"

namespace koru {
namespace {

// RP5C15 registers: register n answers at 0xE8A001 + 2n.
enum RtcReg : int {
  kRtcSecondUnits = 0,
  kRtcSecondTens = 1,
  kRtcMinuteUnits = 2,
  kRtcMinuteTens = 3,
  kRtcHourUnits = 4,
  kRtcHourTens = 5,
  kRtcWeekday = 6,
  kRtcDayUnits = 7,
  kRtcDayTens = 8,
  kRtcMonthUnits = 9,
  kRtcMonthTens = 10,
  kRtcYearUnits = 11,
  kRtcYearTens = 12,
  kRtcMode = 13,  // bit 0: bank select
  kRtcTest = 14,
  kRtcReset = 15,  // bit 3: the 1 Hz output is off while set
};

constexpr uint32_t kRtcBase = 0xE8A000;
constexpr uint32_t kRtcBankedEnd = 0xE8A01A;  // registers 0-12 exist once per bank
constexpr uint32_t kRtcEnd = 0xE8A020;        // the rest of the slot reads 0
constexpr uint32_t kRtcModeAddress = kRtcBase + 1 + 2 * kRtcMode;
constexpr uint32_t kRtcResetAddress = kRtcBase + 1 + 2 * kRtcReset;
constexpr uint8_t kReset1HzOff = 0x08;

// Poll lengths in slow ticks: a program that looks at the clock is followed for a few
// ticks; one that takes the 1 Hz alarm for longer than a second (about 50 ticks), so the
// countdown never runs out while the alarm is enabled.
constexpr uint32_t kPollAfterAccess = 0x06;
constexpr uint32_t kPollAfterAlarm = 0x40;

// The timer thread decrements the countdown while this thread ORs into it.
std::atomic_ref<uint32_t> countdown() { return std::atomic_ref<uint32_t>(machine.rtc.poll_countdown); }
void keep_polling(uint32_t ticks) { countdown().fetch_or(ticks, std::memory_order_relaxed); }

// Bank 0 register n.
uint8_t& bank0(int n) { return machine.rtc.image[2 * n]; }

// The register a bus address names: even key, with the bank in bit 0 for registers 0-12.
uint32_t register_key(uint32_t a) {
  uint32_t key = a & ~1u;
  return key < kRtcBankedEnd ? key | machine.rtc.bank : key;
}

void store_digits(int units_reg, int value) {
  bank0(units_reg) = static_cast<uint8_t>(value % 10);
  bank0(units_reg + 1) = static_cast<uint8_t>(value / 10);
}

}  // namespace

uint32_t rtc_read8(uint32_t a) {
  if (!(a & 1)) return bus_error(a, false);
  Rtc& rtc = machine.rtc;
  if (a >= kRtcEnd) {
    rtc.last_read_address = a;
    return 0;
  }
  uint32_t key = register_key(a);
  if (key == kRtcBase && rtc.last_read_address == kRtcBase) {
    // Bank 0 seconds read twice in a row: the program waits for the next second.
    rtc_access_service();
    return rtc.image[0];
  }
  rtc.last_read_address = key;
  return rtc.image[key & 0x3F];
}

void rtc_write8(uint32_t a, uint32_t v) {
  if (!(a & 1)) {
    bus_error(a, true);
    return;
  }
  if (a >= kRtcEnd) return;
  Rtc& rtc = machine.rtc;
  rtc.image[register_key(a) & 0x3F] = static_cast<uint8_t>(v);
  if (a == kRtcModeAddress) {
    rtc.bank = v & 1;
    if (rtc.bank == 0) post_service(kServiceRtcAccess);
  } else if (a == kRtcResetAddress && !(v & kReset1HzOff)) {
    post_service(kServiceRtcAccess);
    keep_polling(kPollAfterAlarm);
  }
}

// Registers sit at odd addresses: a word access is the byte access at address + 1.
uint32_t rtc_read16(uint32_t a) { return rtc_read8(a + 1); }
void rtc_write16(uint32_t a, uint32_t v) { rtc_write8(a + 1, v & 0xFF); }
void rtc_write32(uint32_t a, uint32_t v) {
  rtc_write16(a, v >> 16);
  rtc_write16(a + 2, v & 0xFFFF);
}

void rtc_refresh() {
  const uint8_t seconds = bank0(kRtcSecondUnits);
  const uint8_t minutes = bank0(kRtcMinuteUnits);
  const uint8_t hours = bank0(kRtcHourUnits);

  LocalTime t = host_clock().local_time();
  store_digits(kRtcSecondUnits, t.second);
  store_digits(kRtcMinuteUnits, t.minute);
  store_digits(kRtcHourUnits, t.hour);
  bank0(kRtcWeekday) = static_cast<uint8_t>(t.weekday % 7);
  store_digits(kRtcDayUnits, t.day);
  store_digits(kRtcMonthUnits, t.month);
  // The machine counts years from 1980 in the low digit of the tens register; the whole
  // byte (year - 60) / 10 is stored, so 1980-2139 read 0xC0-0xCF there.
  store_digits(kRtcYearUnits, t.year - 60);

  if (bank0(kRtcSecondUnits) == seconds && bank0(kRtcMinuteUnits) == minutes && bank0(kRtcHourUnits) == hours) {
    return;
  }
  if (!(bank0(kRtcReset) & kReset1HzOff)) {
    set_gpip(kGpipRtcAlarm, false);  // the alarm input is active low
    schedule(kSlotRtcAlarm, 30);
    keep_polling(kPollAfterAlarm);
  }
}

void rtc_access_service() {
  if (countdown().load(std::memory_order_relaxed) == 0) rtc_refresh();
  keep_polling(kPollAfterAccess);
}

void rtc_reset() {
  machine.rtc.bank = 0;
  countdown().store(0, std::memory_order_relaxed);
}

void rtc_poll_tick() {
  std::atomic_ref<uint32_t> c = countdown();
  uint32_t ticks = c.load(std::memory_order_relaxed);
  while (ticks != 0 && !c.compare_exchange_weak(ticks, ticks - 1, std::memory_order_relaxed)) {
  }
  if (ticks != 0) run_flags_set_async(kRunRtcPoll);
}

void install_rtc() {
  install_io_slot(5, {rtc_read8, rtc_read16, split_read32<rtc_read16>, rtc_write8, rtc_write16, rtc_write32});
  install_service(kServiceRtcAccess, rtc_access_service);
  install_service(kServiceRtcPoll, rtc_refresh);
}

}  // namespace koru
