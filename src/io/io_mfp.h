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

// The sixteen interrupt channels, by the number the MFP gives them (the low four bits of
// its vector; 15 has the highest priority). Channel n is requested when event slot n
// expires (see kSlotTable).
enum MfpChannel : uint32_t {
  kMfpChannelRtcAlarm = 0,
  kMfpChannelExpowerOn = 1,
  kMfpChannelPowerSwitch = 2,
  kMfpChannelFmInt = 3,
  kMfpChannelTimerD = 4,
  kMfpChannelTimerC = 5,
  kMfpChannelVDisp = 6,
  kMfpChannelUnused = 7,
  kMfpChannelUsartTimerB = 8,
  kMfpChannelKeyTransmitError = 9,
  kMfpChannelKeyTransmitEmpty = 10,
  kMfpChannelKeyReceiveError = 11,
  kMfpChannelKeyReceiveFull = 12,
  kMfpChannelTimerA = 13,
  kMfpChannelRaster = 14,
  kMfpChannelHSync = 15,
  kMfpChannelCount = 16,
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
// channel could be raised.
bool accept_interrupt();

void set_gpip_bit(int bit);
void clear_gpip_bit(int bit);
bool gpip_bit(int bit);

// Timer events: the V-DISP edge counts timer A; slots 5 and 4 re-arm timers C and D. A
// register write re-arms C and D only when their slot is idle; an expiry always does.
void timer_a_event();
void rearm_timer_a();
enum class RearmCause { kExpiry, kRegisterWrite };
void rearm_timer_c(RearmCause cause);
void rearm_timer_d(RearmCause cause);

}  // namespace koru
