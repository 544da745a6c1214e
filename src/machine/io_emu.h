#pragma once
// The service routine: timed work that must not run inside an instruction.

#include <cstdint>

namespace koru {

// Service request codes.
enum ServiceCode : uint32_t {
  kServiceRepick = 2,
  kServiceRasterRearm = 3,
  kServiceFrameStart = 5,
  kServiceFrameDone = 6,  // consumed by the loop, never served here
  kServiceMemoryMode = 7,
  kServiceRtcAccess = 10,
  kServiceNmi = 11,
  kServiceVSyncEnd = 14,
  kServiceMouse = 16,
  kServiceKeyboard = 17,
  kServiceRtcPoll = 18,
  kServicePower = 19,
  kServiceVDispStart = 23,
  kServiceVDispEnd = 24,
  kServiceRaster = 25,
};

// Serves the pending request; returns continue_slice (0 ends the frame slice).
uint32_t service_routine();

}  // namespace koru
