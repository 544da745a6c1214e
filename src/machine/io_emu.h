#pragma once
// The service routine: timed work that must not run inside an instruction. Devices post
// requests by name (post_service); the routine serves every pending one, lowest code
// first. What a request does beyond the routine's own part is installed by the module
// that owns it, once at program load.

#include <cstdint>

namespace koru {

// Service request codes.
enum ServiceCode : uint32_t {
  kServiceRepick = 2,
  kServiceRasterRearm = 3,
  kServiceFrameStart = 5,
  kServiceFrameDone = 6,  // taken by the loop, never served here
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
inline constexpr uint32_t kServiceCodes = 32;

inline constexpr uint32_t service_bit(uint32_t code) { return 1u << code; }

// A module's part of a service request, run after the routine's own part (the frame
// start's counters and vertical sync; for kServiceVDispEnd before the frame is declared
// done). Several modules may share a request: their parts run in the order installed.
using ServiceStep = void (*)();
void install_service(uint32_t code, ServiceStep step);

// Serves every pending request except kServiceFrameDone, until one ends the frame
// slice; returns continue_slice (0 ends the frame slice).
uint32_t service_routine();

}  // namespace koru
