#include "io/io_dma.h"

#include "app/machine_state.h"

namespace koru {

// Register file only until the controller's actions arrive.
uint32_t dma_read8(uint32_t a) { return machine.dma.reg[a & 0xFF]; }
void dma_write8(uint32_t a, uint32_t v) { machine.dma.reg[a & 0xFF] = static_cast<uint8_t>(v); }
uint32_t dmac_interrupt_vector() { return machine.dma.interrupt_vector; }
void dma_reset() { machine.bus.probe_mode = 0; }

}  // namespace koru
