#pragma once
// Devices that are not emulated yet answer as plain register files: what the program
// wrote reads back, so that the IPL ROM's set-up runs through. Each device module
// replaces its slot when it arrives.

#include <cstdint>

namespace koru {

uint32_t unemulated_read8(uint32_t address);
void unemulated_write8(uint32_t address, uint32_t value);

}  // namespace koru
