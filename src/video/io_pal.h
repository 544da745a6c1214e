#pragma once
// The video controller at 0xE82000: palette RAM and the registers that choose the memory
// mode, the layer priorities and which layers are on.

#include <cstdint>

namespace koru {

struct VideoController {
  uint8_t palette[1024];  // 512 entries GGGGG RRRRR BBBBB I, high byte first
  uint8_t reg[6];         // R0, R1, R2: high byte, low byte each
  uint32_t palette_writes;
};

uint32_t vc_read8(uint32_t address);
void vc_write8(uint32_t address, uint32_t value);
// R0's low byte: the memory mode the I/O map starts with.
void vc_set_memory_mode(uint32_t mode);

}  // namespace koru
