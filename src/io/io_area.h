#pragma once
// The upper quarter of the address space (0xC00000-0xFFFFFF): video memory, the I/O
// page cut into sixteen 8 KB device slots, SRAM and the ROM windows; and the area set
// register that write-protects low RAM.

#include <cstdint>

#include "machine/area_set_state.h"
#include "machine/memory_map.h"

namespace koru {

// The six handlers of one I/O slot.
struct IoSlot {
  Read8 read8;
  Read16 read16;
  Read32 read32;
  Write8 write8;
  Write16 write16;
  Write32 write32;
};

inline constexpr uint32_t kIoPage = 116;
inline constexpr uint32_t kIoBase = 0xE80000;
inline constexpr uint32_t kIoSlotCount = 16;

// The I/O page's wiring: slot n serves kIoBase + n x 0x2000. Each device installs its
// handlers into its slot at program load; a slot nothing installed reads 0 and ignores
// writes (the printer, the hard-disk controller port and the I/O controller stay so).
void install_io_slot(uint32_t slot, const IoSlot& handlers);
const IoSlot& io_slot(uint32_t slot);
inline uint32_t io_slot_index(uint32_t address) { return (address & 0x1E000) >> 13; }

// The sprite controller's window above the MIDI board in page 117 (0xEB0000-0xEBFFFF),
// installed by the sprite controller.
void install_sprite_window(const IoSlot& handlers);
// What install_io_map also installs for the devices outside the I/O page (the video
// memory's pages and the memory mode they start with), in the order added.
void add_page_installer(void (*installer)());

// Machine start-up: every page of the bus gets its handlers for the current machine.
void install_io_map();
// The menu's reset with another MEMSIZE: main memory becomes `bytes` long (whole 128 KB
// pages), as after install_io_map; memory put in starts blank, pages taken out are
// unassigned addresses again.
void set_main_memory_size(uint32_t bytes);
// Re-installs the RAM pages for an area set value.
void apply_area_set(uint32_t value);
// 0x31 installs the SRAM write handlers for page 118; any other value makes every write
// there vanish.
void set_sram_write_enable(uint32_t value);

// Word and long accesses built from a device's byte accesses: high part first.
template <Read8 R>
uint32_t split_read16(uint32_t a) {
  uint32_t hi = R(a);
  return hi << 8 | R(a + 1);
}
template <Read16 R>
uint32_t split_read32(uint32_t a) {
  uint32_t hi = R(a);
  return hi << 16 | R(a + 2);
}
template <Write8 W>
void split_write16(uint32_t a, uint32_t v) {
  W(a, (v >> 8) & 0xFF);
  W(a + 1, v & 0xFF);
}
template <Write16 W>
void split_write32(uint32_t a, uint32_t v) {
  W(a, (v >> 16) & 0xFFFF);
  W(a + 2, v & 0xFFFF);
}
// The slot of a device that answers bytes only: its word and long accesses are byte
// pairs, high part first.
template <Read8 R, Write8 W>
constexpr IoSlot byte_pair_slot() {
  return {R, split_read16<R>, split_read32<split_read16<R>>, W, split_write16<W>, split_write32<split_write16<W>>};
}
// Devices whose registers sit on odd addresses only serve a word through address + 1.
template <Read8 R>
uint32_t odd_read16(uint32_t a) {
  return R(a + 1);
}
template <Write8 W>
void odd_write16(uint32_t a, uint32_t v) {
  W(a + 1, v & 0xFF);
}

// What the I/O page reports after every access that goes through it.
enum IoAccessKind : uint32_t {
  kIoRead8 = 1,
  kIoRead16 = 2,
  kIoRead32 = 3,
  kIoWrite8 = 4,
  kIoWrite16 = 5,
  kIoWrite32 = 6,
};
// The observer the I/O page calls after each access (the debugger's I/O log hooks in
// here); none until one is set, and nullptr removes it.
using IoAccessObserver = void (*)(uint32_t kind, uint32_t address, uint32_t value);
void set_io_access_observer(IoAccessObserver observer);

// Handlers of slots that always read 0 and ignore writes.
uint32_t zero_read(uint32_t address);
void ignore_write(uint32_t address, uint32_t value);

}  // namespace koru
