#pragma once
// The DMA controller's record.

#include <cstdint>

namespace koru {

struct Dma {
  uint8_t reg[256];          // channel c at 0x40 x c, high byte of each word first
  uint8_t interrupt_vector;  // presented for the level-3 interrupt
  uint8_t transfer_running;  // 1 while channel 2 copies
};

}  // namespace koru
