#pragma once
// RP5C15 real-time clock at 0xE8A000: its time registers are copied from the host's
// local time whenever the program looks at them.

#include <cstdint>
#include "machine/rtc_state.h"

namespace koru {

// Bus handlers of I/O slot 5.
uint32_t rtc_read8(uint32_t address);
void rtc_write8(uint32_t address, uint32_t value);
uint32_t rtc_read16(uint32_t address);
void rtc_write16(uint32_t address, uint32_t value);
void rtc_write32(uint32_t address, uint32_t value);

// Brings the clock registers up to the host's time (service request 18).
void rtc_refresh();
// Service request 10: a refresh unless the countdown already runs, then keep polling.
void rtc_access_service();
// Slow timer tick: while the poll countdown runs, request a refresh.
void rtc_poll_tick();
// Program load: the RTC's I/O slot and its service requests (access, poll).
void install_rtc();
// Machine reset: bank 0, no polling.
void rtc_reset();

}  // namespace koru
