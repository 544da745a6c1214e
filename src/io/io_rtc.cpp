#include "io/io_rtc.h"

#include <atomic>

#include "app/machine_state.h"

namespace koru {

// Register image access only; the clock's behaviour comes with its full emulation.
uint32_t rtc_read8(uint32_t a) { return machine.rtc.image[a & 0x3F]; }
void rtc_write8(uint32_t a, uint32_t v) { machine.rtc.image[a & 0x3F] = static_cast<uint8_t>(v); }
uint32_t rtc_read16(uint32_t a) { return rtc_read8(a + 1); }
void rtc_write16(uint32_t a, uint32_t v) { rtc_write8(a + 1, v & 0xFF); }
void rtc_write32(uint32_t a, uint32_t v) {
  rtc_write16(a, v >> 16);
  rtc_write16(a + 2, v & 0xFFFF);
}

void rtc_refresh() {}
void rtc_access_service() { rtc_refresh(); }
void rtc_reset() {
  machine.rtc.bank = 0;
  std::atomic_ref<uint32_t>(machine.rtc.poll_countdown).store(0, std::memory_order_relaxed);
}

void rtc_poll_tick() {
  std::atomic_ref<uint32_t> countdown(machine.rtc.poll_countdown);
  uint32_t c = countdown.load(std::memory_order_relaxed);
  while (c != 0 && !countdown.compare_exchange_weak(c, c - 1, std::memory_order_relaxed)) {
  }
  if (c != 0) run_flags_set(kRunRtcPoll);
}

}  // namespace koru
