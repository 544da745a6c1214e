#pragma once
// The system port's record.

#include <cstdint>

namespace koru {

struct SystemPort {
  uint8_t reg[16];             // offset 0x1 contrast, 0x7 bit 1 24 kHz, 0xD SRAM write enable, 0xF power off
  uint32_t power_off_counter;  // writes to offset 0xF since the last write to offset 0x0
};

}  // namespace koru
