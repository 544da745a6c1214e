#include "io/io_sram.h"

#include "app/machine_state.h"
#include "cpu/memory.h"

namespace koru {

// Plain storage until the SRAM module's rules (address range, guard, file) arrive.
uint32_t sram_read8(uint32_t a) { return ram_read8(a); }
uint32_t sram_read16(uint32_t a) { return ram_read16(a); }
uint32_t sram_read32(uint32_t a) { return ram_read32(a); }
void sram_write8(uint32_t a, uint32_t v) { ram_write8(a, v); }
void sram_write16(uint32_t a, uint32_t v) { ram_write16(a, v); }
void sram_write32(uint32_t a, uint32_t v) { ram_write32(a, v); }
uint32_t load_sram(uint32_t ram_size) { return ram_size; }
void save_sram() {}

}  // namespace koru
