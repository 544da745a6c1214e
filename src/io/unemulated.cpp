// The plain register file answering for devices not emulated yet.

#include "io/unemulated.h"

#include "machine/machine_state.h"

namespace koru {

// The registers live in the address-space image at their own addresses.
uint32_t unemulated_read8(uint32_t a) { return machine.ram[a & 0xFFFFFF]; }
void unemulated_write8(uint32_t a, uint32_t v) { machine.ram[a & 0xFFFFFF] = static_cast<uint8_t>(v); }

}  // namespace koru
