#pragma once
// HD63450 DMA controller at 0xE84000.

#include <cstdint>

namespace koru {

// The vector number the controller presents for its level-3 interrupt.
uint32_t dmac_interrupt_vector();

}  // namespace koru
