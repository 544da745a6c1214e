#pragma once
// Exceptions and interrupts of the MC68000: frames, the status-register load, and how
// device requests become interrupts at the next instruction boundary.

#include <cstdint>

namespace koru {

// Interrupt side, used by the event queue and the MFP.
void set_pending(uint32_t vector, uint32_t level);
void raise_level(uint32_t level);
void raise_mfp_channel(uint32_t channel);
void evaluate_interrupts();

}  // namespace koru
