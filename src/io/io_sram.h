#pragma once
// The 16 KB battery-backed SRAM at 0xED0000, kept in "sram.ram" between runs. Its image
// lives in the address-space image at its own address.

#include <cstdint>

namespace koru {

inline constexpr uint32_t kSramBase = 0xED0000;
inline constexpr uint32_t kSramSize = 0x4000;

struct Sram {
  uint8_t modified;  // set by every write; the file is saved at shutdown only then
};

// Page 118: reads anywhere in the page; the write handlers are installed only while the
// system port enables SRAM writes.
uint32_t sram_read8(uint32_t address);
uint32_t sram_read16(uint32_t address);
uint32_t sram_read32(uint32_t address);
void sram_write8(uint32_t address, uint32_t value);
void sram_write16(uint32_t address, uint32_t value);
void sram_write32(uint32_t address, uint32_t value);

// Machine start-up: reads "sram.ram" from the start folder, else the program folder, and
// takes the main memory size from it. Returns the main memory size.
uint32_t load_sram(uint32_t ram_size);
// Machine shutdown: writes "sram.ram" when the program changed the SRAM.
void save_sram();

}  // namespace koru
