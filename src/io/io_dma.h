#pragma once
// HD63450 DMA controller at 0xE84000: four channels' registers; channel 2 performs
// memory-to-memory transfers, channel 3 feeds the ADPCM.

#include <cstdint>

namespace koru {

struct Dma {
  uint8_t reg[256];          // channel c at 0x40 x c, high byte of each word first
  uint8_t interrupt_vector;  // presented for the level-3 interrupt
};

uint32_t dma_read8(uint32_t address);
void dma_write8(uint32_t address, uint32_t value);

// Machine reset: no transfer is running.
void dma_reset();

// The vector number the controller presents for its level-3 interrupt.
uint32_t dmac_interrupt_vector();

}  // namespace koru
