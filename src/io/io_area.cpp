// The I/O page's slot table and access observer, the area set register, the upper
// quarter's page map (video memory, SRAM, ROM windows) and the IPL ROM's access map.

#include "io/io_area.h"

#include <cassert>
#include <cstring>

#include "base/startup_log.h"
#include "cpu/memory.h"
#include "io/io_midi.h"
#include "io/io_sram.h"
#include "machine/machine_state.h"

namespace koru {

uint32_t zero_read(uint32_t) { return 0; }
void ignore_write(uint32_t, uint32_t) {}

namespace {

// ---- area set (slot 3): write-only, at odd addresses ----

uint32_t area_read(uint32_t a) { return bus_error(a, false); }
// An even address goes to bus_error and leaves the register as it was. A word write at an even
// address is split high byte first, so it meets bus_error before its low byte reaches the odd
// address.
void area_write8(uint32_t a, uint32_t v) {
  if (!(a & 1)) {
    bus_error(a, true);
    return;
  }
  // The written byte is kept apart from ram_protection because start-up applies 255 while this
  // field reads 0.
  machine.area_set.value = static_cast<uint8_t>(v);
  apply_area_set(v & 0xFF);
}

}  // namespace

namespace {

// ---- the I/O page: one slot per 8 KB, then the access observer ----

constexpr IoSlot kSilentSlot = {zero_read, zero_read, zero_read, ignore_write, ignore_write, ignore_write};
constexpr IoSlot kAreaSetSlot = {area_read,
                                 area_read,
                                 area_read,
                                 area_write8,
                                 split_write16<area_write8>,
                                 split_write32<split_write16<area_write8>>};
constexpr uint32_t kAreaSetSlotIndex = 3;

// The initializers are constants, so the table is filled before any run-time initializer and a
// handler installed at program load is not overwritten. No entry is ever null, which lets the page
// handlers below call through it without a test.
IoSlot g_io_slots[kIoSlotCount] = {kSilentSlot, kSilentSlot, kSilentSlot, kAreaSetSlot, kSilentSlot, kSilentSlot,
                                   kSilentSlot, kSilentSlot, kSilentSlot, kSilentSlot,  kSilentSlot, kSilentSlot,
                                   kSilentSlot, kSilentSlot, kSilentSlot, kSilentSlot};
// Null until the sprite controller installs its handlers; page 117 calls them untested, so
// install_io_map asserts that they are there.
IoSlot g_sprite_window = {};

constexpr int kMaxPageInstallers = 4;
void (*g_page_installers[kMaxPageInstallers])() = {};
int g_page_installer_count = 0;

IoAccessObserver g_io_observer = nullptr;

// Runs after the slot's handler, so a read reports the value the program received without reading
// the device twice.
inline void io_trace(uint32_t kind, uint32_t address, uint32_t value) {
  if (g_io_observer) g_io_observer(kind, address, value);
}

// Bits 13-16 of the address pick the slot: 0xE86001 & 0x1E000 is 0x6000, and >> 13 gives slot 3. A
// slot that splits wide accesses calls its own byte handlers, not these, so the observer sees one
// access at its full width.
uint32_t io_read8(uint32_t a) {
  uint32_t v = g_io_slots[io_slot_index(a)].read8(a);
  io_trace(kIoRead8, a, v);
  return v;
}
uint32_t io_read16(uint32_t a) {
  uint32_t v = g_io_slots[io_slot_index(a)].read16(a);
  io_trace(kIoRead16, a, v);
  return v;
}
uint32_t io_read32(uint32_t a) {
  uint32_t v = g_io_slots[io_slot_index(a)].read32(a);
  io_trace(kIoRead32, a, v);
  return v;
}
void io_write8(uint32_t a, uint32_t v) {
  g_io_slots[io_slot_index(a)].write8(a, v);
  io_trace(kIoWrite8, a, v);
}
void io_write16(uint32_t a, uint32_t v) {
  g_io_slots[io_slot_index(a)].write16(a, v);
  io_trace(kIoWrite16, a, v);
}
void io_write32(uint32_t a, uint32_t v) {
  g_io_slots[io_slot_index(a)].write32(a, v);
  io_trace(kIoWrite32, a, v);
}

// ---- page 117: the MIDI board's 16 bytes, then the sprite controller ----

bool midi_window(uint32_t a) { return a >= 0xEAFA00 && a < 0xEAFA10; }
uint32_t page117_read8(uint32_t a) {
  if (a >= kSpriteBase) return g_sprite_window.read8(a);
  if (midi_window(a)) return midi_read8(a);
  return bus_error(a, false);
}
void page117_write8(uint32_t a, uint32_t v) {
  if (a >= kSpriteBase) {
    g_sprite_window.write8(a, v);
  } else if (midi_window(a)) {
    midi_write8(a, v);
  } else {
    bus_error(a, true);
  }
}
// The sprite controller stores words: its word and long accesses stay whole.
uint32_t page117_read16(uint32_t a) {
  return a >= kSpriteBase ? g_sprite_window.read16(a) : split_read16<page117_read8>(a);
}
uint32_t page117_read32(uint32_t a) {
  // Below the sprite window each half is judged on its own: a long at 0xEAFA0E takes its high word
  // from the MIDI board, and its low word, at 0xEAFA10, goes to bus_error.
  return a >= kSpriteBase ? g_sprite_window.read32(a) : split_read32<page117_read16>(a);
}
void page117_write16(uint32_t a, uint32_t v) {
  if (a >= kSpriteBase) {
    g_sprite_window.write16(a, v);
  } else {
    split_write16<page117_write8>(a, v);
  }
}
void page117_write32(uint32_t a, uint32_t v) {
  if (a >= kSpriteBase) {
    g_sprite_window.write32(a, v);
  } else {
    // High part first, so a long that runs past the MIDI board's end has already written its high
    // word there when the low word fails.
    split_write32<page117_write16>(a, v);
  }
}

// ---- ROM windows ----

// While an instruction executes, IPL ROM reads mark their width in the access map.
template <int Size>
inline void mark_rom_read(uint32_t a) {
  // Reads made while the CPU is idle leave no mark.
  if (machine.cpu.cpu_idle) return;
  // The bits accumulate, and only the entry of the first byte is marked: a word read at offset 2
  // sets 0x20 in entry 2 and leaves entry 3 alone.
  machine.rom_access_map[a - kIplRomBase] |= Size == 1 ? 0x10 : Size == 2 ? 0x20 : 0x40;
}
uint32_t ipl_read8(uint32_t a) {
  mark_rom_read<1>(a);
  return ram_read8(a);
}
uint32_t ipl_read16(uint32_t a) {
  mark_rom_read<2>(a);
  return ram_read16(a);
}
uint32_t ipl_read32(uint32_t a) {
  mark_rom_read<4>(a);
  return load_be32(host_ptr(a));
}
void rom_write(uint32_t a, uint32_t) { bus_error(a, true); }

// The SCSI ROM window of a model this machine cannot serve answers a routine that
// returns at once: 00 FC 00 04 4E 75 5E 75, repeated.
constexpr uint8_t kScsiStub[8] = {0x00, 0xFC, 0x00, 0x04, 0x4E, 0x75, 0x5E, 0x75};
uint32_t scsi_read8(uint32_t a) { return kScsiStub[a & 7]; }
// Both indexes wrap at 8, so the pattern has no seam: a long at 0xFC0006 reads 5E 75 and then 00
// FC from the next repeat.
uint32_t scsi_read16(uint32_t a) { return static_cast<uint32_t>(kScsiStub[a & 7] << 8 | kScsiStub[(a + 1) & 7]); }
uint32_t scsi_read32(uint32_t a) { return scsi_read16(a) << 16 | scsi_read16(a + 2); }
// Otherwise the window shows the IPL ROM a second time.
uint32_t scsi_mirror8(uint32_t a) { return ram_read8(a + 0x20000); }
// One page up, 0xFC0000 becomes 0xFE0000. These reads bypass ipl_read16 and its siblings, so they
// do not mark the access map.
uint32_t scsi_mirror16(uint32_t a) { return ram_read16(a + 0x20000); }
uint32_t scsi_mirror32(uint32_t a) { return load_be32(host_ptr(a + 0x20000)); }

void set_page(uint32_t page, Read8 r8, Read16 r16, Read32 r32, Write8 w8, Write16 w16, Write32 w32, bool fetch) {
  set_page_reads(page, r8, r16, r32);
  set_page_writes(page, w8, w16, w32);
  set_page_fetch(page, fetch);
}

// A case-sensitive search of the loaded ROM image, leaving out the last 16 bytes of its 128 KB. A
// hit selects the stub instead of the mirror.
bool ipl_rom_mentions_scsi() {
  const uint8_t* rom = host_ptr(kIplRomBase);
  return ::memmem(rom, 0x1FFF0, "SCSI", 4) != nullptr;
}

}  // namespace

void install_io_slot(uint32_t slot, const IoSlot& handlers) {
  assert(slot < kIoSlotCount && slot != kAreaSetSlotIndex);
  assert(handlers.read8 && handlers.read16 && handlers.read32 && handlers.write8 && handlers.write16 &&
         handlers.write32 && "every I/O slot has all six handlers");
  g_io_slots[slot] = handlers;
}

const IoSlot& io_slot(uint32_t slot) { return g_io_slots[slot]; }

void install_sprite_window(const IoSlot& handlers) { g_sprite_window = handlers; }

// An installer added twice keeps its first place and runs once. Additions take effect at the next
// install_io_map.
void add_page_installer(void (*installer)()) {
  for (int i = 0; i < g_page_installer_count; ++i) {
    if (g_page_installers[i] == installer) return;
  }
  assert(g_page_installer_count < kMaxPageInstallers && "more page installers than room");
  g_page_installers[g_page_installer_count++] = installer;
}

void set_io_access_observer(IoAccessObserver observer) { g_io_observer = observer; }

// Leaves area_set.value to the caller: a program's write stores its byte there, start-up and a
// memory resize store 0.
void apply_area_set(uint32_t value) {
  machine.area_set.ram_protection = static_cast<uint8_t>(value);
  install_ram_pages(value);
}

void set_main_memory_size(uint32_t bytes) {
  uint32_t before = machine.ram_size;
  // An unchanged size returns here with the area set untouched.
  if (bytes == before) return;
  if (bytes > before) std::memset(machine.ram + before, 0, bytes - before);
  // Runs only when memory shrinks: from 2 MB to 1 MB, pages 8 to 15 go back to the default
  // handlers. Added pages get theirs from apply_area_set below, so ram_size is stored before that
  // call.
  for (uint32_t p = bytes >> kPageShift; p < (before >> kPageShift); ++p) {
    set_page_reads(p, default_read8, default_read16, default_read32);
    set_page_writes(p, default_write8, default_write16, default_write32);
    set_page_fetch(p, false);
  }
  machine.ram_size = bytes;
  apply_area_set(255);  // low RAM protected until the program writes the area set
  machine.area_set.value = 0;
}

void set_sram_write_enable(uint32_t value) {
  machine.area_set.sram_write_enable = static_cast<uint8_t>(value);
  if (value == 0x31) {
    // Only the write handlers are swapped; SRAM stays readable either way.
    set_page_writes(118, sram_write8, sram_write16, sram_write32);
  } else {
    set_page_writes(118, ignore_write, ignore_write, ignore_write);
  }
}

void install_io_map() {
  // The defaults go in first because each later step replaces the handlers of the pages it owns.
  install_default_pages();
  apply_area_set(255);  // low RAM protected until the program writes the area set
  machine.area_set.value = 0;
  for (int i = 0; i < g_page_installer_count; ++i) g_page_installers[i]();
  set_page(kIoPage, io_read8, io_read16, io_read32, io_write8, io_write16, io_write32, false);
  assert(g_sprite_window.read8 && "the sprite controller installs its window first");
  set_page(117, page117_read8, page117_read16, page117_read32, page117_write8, page117_write16, page117_write32, true);
  set_page(118, sram_read8, sram_read16, sram_read32, ignore_write, ignore_write, ignore_write, true);
  // Has to follow set_page for page 118, whose ignore_write handlers would otherwise undo it; SRAM
  // therefore starts writable.
  set_sram_write_enable(0x31);
  // Pages 120 to 125 are 0xF00000-0xFBFFFF; unlike the IPL ROM's page, their reads are not marked.
  for (uint32_t p = 120; p < 126; ++p) {
    set_page(p, ram_read8, ram_read16, ram_read32, rom_write, rom_write, rom_write, true);
  }
  // Reads the ROM's contents, so the IPL ROM must be in memory before the map is installed.
  machine.area_set.scsi_stub = ipl_rom_mentions_scsi() ? 1 : 0;
  if (machine.area_set.scsi_stub) {
    set_page(126, scsi_read8, scsi_read16, scsi_read32, rom_write, rom_write, rom_write, false);
    append_log("SCSI(fc0000): SCSI ROMに対応できないので無効化する");
  } else {
    set_page(126, scsi_mirror8, scsi_mirror16, scsi_mirror32, rom_write, rom_write, rom_write, false);
    append_log("SCSI(fc0000): IPLROMのimageが現れる");
  }
  set_page(127, ipl_read8, ipl_read16, ipl_read32, rom_write, rom_write, rom_write, true);
}

}  // namespace koru
