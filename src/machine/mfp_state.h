#pragma once
// The MFP's record.

#include <cstdint>

namespace koru {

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

struct Mfp {
  uint8_t image[48];      // 0xE88000-0xE8802F; reload values at the even byte of each timer
  int64_t read_stamp[4];  // timers A-D: cycles into the frame up to which reads have counted
  uint8_t led;            // on-bits of the last keyboard LED command
  uint8_t rsr_copy;       // the last bytes the program wrote to RSR and TSR
  uint8_t tsr_copy;
  uint8_t tsr_toggle;  // bit 0 of TSR reads with the hardware keyboard
};

}  // namespace koru
