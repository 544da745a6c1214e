#pragma once
// The PPI's record.

#include <cstdint>

namespace koru {

struct Ppi {
  // Written by the joystick poll on the timer thread as well as by the bus: every access
  // is one whole byte (ppi_reg_load / ppi_reg_store).
  uint8_t reg[16];
};

}  // namespace koru
