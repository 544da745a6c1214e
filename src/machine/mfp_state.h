#pragma once
// The MFP's record.

#include <cstdint>

namespace koru {

struct Mfp {
  uint8_t image[48];      // 0xE88000-0xE8802F; reload values at the even byte of each timer
  int64_t read_stamp[4];  // timers A-D: cycles into the frame up to which reads have counted
  uint8_t led;            // on-bits of the last keyboard LED command
  uint8_t rsr_copy;       // the last bytes the program wrote to RSR and TSR
  uint8_t tsr_copy;
  uint8_t tsr_toggle;  // bit 0 of TSR reads with the hardware keyboard
};

}  // namespace koru
