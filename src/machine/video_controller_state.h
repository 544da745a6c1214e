#pragma once
// The video controller's record: palette RAM and its registers.

#include <cstdint>

namespace koru {

struct VideoController {
  uint8_t palette[1024];  // 512 entries GGGGG RRRRR BBBBB I, high byte first
  uint8_t reg[6];         // R0, R1, R2: high byte, low byte each
  uint32_t palette_writes;
};

}  // namespace koru
