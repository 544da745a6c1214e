#pragma once
// HD63450 DMA controller at 0xE84000: four channels' registers; channel 2 performs
// memory-to-memory transfers, channel 3 feeds the ADPCM.

#include <cstdint>
#include "machine/dma_state.h"

namespace koru {

// Register offsets inside a channel's 64 bytes (channel c starts at 0x40 x c).
enum DmaReg : uint32_t {
  kDmaCsr = 0x00,  // channel status: 7 COC, 6 BTC, 5 NDT, 4 ERR, 3 ACT
  kDmaCer = 0x01,  // channel error code
  kDmaDcr = 0x04,  // device control: 5-4 device type, 3 device port size (1 = 16 bit)
  kDmaOcr = 0x05,  // operation control: 7 direction, 5-4 operand size, 3-2 chain mode
  kDmaScr = 0x06,  // sequence control: 3-2 memory address count, 1-0 device address count
  kDmaCcr = 0x07,  // channel control: 7 start, 3 interrupt enable
  kDmaMtc = 0x0A,  // memory transfer counter (word)
  kDmaMar = 0x0C,  // memory address (long)
  kDmaDar = 0x14,  // device address (long)
  kDmaBtc = 0x1A,  // base transfer counter (word)
  kDmaBar = 0x1C,  // base address (long)
  kDmaNiv = 0x25,  // normal interrupt vector
  kDmaEiv = 0x27,  // error interrupt vector
};

uint32_t dma_read8(uint32_t address);
void dma_write8(uint32_t address, uint32_t value);

// A channel's registers as the program wrote them, for the devices the controller feeds.
uint32_t dma_reg8(uint32_t channel, uint32_t offset);
uint32_t dma_reg16(uint32_t channel, uint32_t offset);
uint32_t dma_reg32(uint32_t channel, uint32_t offset);

// Presents `vector` and raises the controller's level-3 interrupt one cycle later.
void dmac_raise_interrupt(uint32_t vector);
// The vector number the controller presents for its level-3 interrupt.
uint32_t dmac_interrupt_vector();

// The device on channel 3, the ADPCM, installed by the sound modules at program load.
// While `runs_channel` answers true (the built-in sound library is the FM back-end) it
// runs channel 3 itself: the channel's register reads and writes go through it.
// Otherwise a start of the channel with its interrupt enabled is told to `started`.
struct DmaChannel3Device {
  bool (*runs_channel)();
  uint8_t (*peek)(uint32_t offset);
  void (*poke)(uint32_t offset, uint8_t value);
  void (*started)();
};
void install_dma_channel3(const DmaChannel3Device& device);

// Program load: the controller's I/O slot, and its vector for interrupt level 3.
void install_dma();
// Machine reset: no transfer is running any more.
void dma_reset();

}  // namespace koru
