#pragma once
// MC68901 MFP at 0xE88000: the level-6 interrupt controller, four timers, the GPIP
// inputs and the keyboard USART.

#include <cstdint>
#include "machine/mfp_state.h"

namespace koru {

// Register offsets inside the 64-byte register set (registers at odd addresses).
enum MfpReg : uint32_t {
  kMfpGpip = 0x01,
  kMfpAer = 0x03,
  kMfpDdr = 0x05,
  kMfpIera = 0x07,
  kMfpIerb = 0x09,
  kMfpIpra = 0x0B,
  kMfpIprb = 0x0D,
  kMfpIsra = 0x0F,
  kMfpIsrb = 0x11,
  kMfpImra = 0x13,
  kMfpImrb = 0x15,
  kMfpVr = 0x17,
  kMfpTacr = 0x19,
  kMfpTbcr = 0x1B,
  kMfpTcdcr = 0x1D,
  kMfpTadr = 0x1F,
  kMfpTbdr = 0x21,
  kMfpTcdr = 0x23,
  kMfpTddr = 0x25,
  kMfpScr = 0x27,
  kMfpUcr = 0x29,
  kMfpRsr = 0x2B,
  kMfpTsr = 0x2D,
  kMfpUdr = 0x2F,
};

// GPIP input lines driven by the machine.
enum GpipBit : int {
  kGpipRtcAlarm = 0,
  kGpipPowerSwitch = 2,
  kGpipFmInt = 3,
  kGpipVDisp = 4,
  kGpipRaster = 6,
  kGpipHSync = 7,
};

// Bus handlers of I/O slot 4: registers at odd addresses, the 64-byte set repeated through
// the slot; a byte access at an even address is a bus error, a word access is a byte
// access at address + 1.
uint32_t mfp_read8(uint32_t address);
void mfp_write8(uint32_t address, uint32_t value);
uint32_t mfp_read16(uint32_t address);
void mfp_write16(uint32_t address, uint32_t value);

// Chooses the highest-priority requesting channel and posts it to the CPU; false when no
// channel could be raised. The CPU's level-6 controller.
bool accept_interrupt();

// Expiry of event slot n (0-15): channel n requests its interrupt, and the channel's
// follow-up runs (timers C and D reload, the keyboard and raster services are posted).
void raise_mfp_channel(uint32_t channel);

// Program load: the MFP's I/O slot, its event slots and its level-6 choice.
void install_mfp();

// Drives GPIP input line `line` to `level`. The MFP owns the edge logic: on the V-DISP
// line the edge AER selects counts timer A's event input and requests channel 6 when
// IERB enables it. The other lines' channels are raised by event slots of their own when
// their device decides (the RTC alarm, the FM interrupt, the raster match): on them the
// level is what the program reads.
void set_gpip(int line, bool level);
bool gpip_bit(int line);

// Timer events: the V-DISP edge counts timer A; slots 5 and 4 re-arm timers C and D. A
// register write re-arms C and D only when their slot is idle; an expiry always does.
void timer_a_event();
void rearm_timer_a();
enum class RearmCause { kExpiry, kRegisterWrite };
void rearm_timer_c(RearmCause cause);
void rearm_timer_d(RearmCause cause);

}  // namespace koru
