#pragma once
// The 16 KB battery-backed SRAM at 0xED0000, kept in "sram.ram" between runs. Its image
// lives in the address-space image at its own address.

#include <cstdint>
#include "machine/sram_state.h"

namespace koru {

inline constexpr uint32_t kSramBase = 0xED0000;
inline constexpr uint32_t kSramSize = 0x4000;
inline constexpr const char* kSramFileName = "sram.ram";

// Page 118: reads anywhere in the page; the write handlers are installed only while the
// system port enables SRAM writes. Addresses outside the 16 KB are bus errors.
uint32_t sram_read8(uint32_t address);
uint32_t sram_read16(uint32_t address);
uint32_t sram_read32(uint32_t address);
void sram_write8(uint32_t address, uint32_t value);
void sram_write16(uint32_t address, uint32_t value);
void sram_write32(uint32_t address, uint32_t value);

// The question asked before a program makes the SRAM its boot device: guard_check,
// unless a test installs its own (nullptr restores guard_check). True lets the write
// proceed.
using SramGuard = bool (*)(int kind);
void set_sram_guard(SramGuard guard);

// Machine start-up, with the address-space image in place: reads "sram.ram" from the
// start folder, else the executable folder, and takes the main memory size from it.
// Returns the main memory size (ram_size when no file opens).
uint32_t load_sram(uint32_t ram_size);
// Machine start-up and the menu's reset: the SRAM's memory-size field says main memory's
// size (machine.ram_size). An SRAM that holds settings gets the size written over another
// (and the start-up log says so); one that holds none yet (no "X68000W" mark, as at the
// first start) is initialised by the IPL ROM at reset from the ROM's own defaults, which
// say 1 MB, and the machine's size replaces that as soon as the ROM has written it.
void sram_follow_memory_size();
// Machine shutdown: replaces "sram.ram" in the start folder when the program changed the
// SRAM. The old file stays whole if the new one cannot be written completely.
void save_sram();

}  // namespace koru
