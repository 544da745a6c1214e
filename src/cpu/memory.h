#pragma once
// The memory bus of the 24-bit address space: 128 pages of 128 KB, six handlers per page
// (byte, word and long reads and writes), the address error for odd word and long
// accesses, the debugger's access watch and a probe mode for side-effect-free failures.

#include <cstdint>

#include "machine/machine_state.h"
#include "machine/memory_map.h"

namespace koru {

// ---- host image helpers (the image is big-endian like the emulated machine) ----

// The host image of the address space (see address_space_image): a fixed array, so that
// the fast paths address it with a constant base instead of loading machine.ram first.
// machine.ram points at it whenever a machine is installed, and only the fast paths of
// plain RAM pages and of instruction fetch, which exist only then, use it directly.
alignas(4096) extern uint8_t koru_image[kAddressSpaceSize + kAddressSpacePad];

inline uint8_t* host_ptr(uint32_t address) { return machine.ram + address; }
inline uint32_t load_be16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
inline uint32_t load_be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// The image is written as bytes of a type of their own: the compiler then knows that a
// store to emulated memory changes no register or other field of the machine, and keeps
// those in host registers across it. Loads stay plain bytes, which may alias anything, so
// no load is ever moved before a store it depends on.
enum ImageByte : uint8_t {};
inline void store_8(uint8_t* p, uint32_t v) { *reinterpret_cast<ImageByte*>(p) = static_cast<ImageByte>(v & 0xFF); }
inline void store_be16(uint8_t* p, uint32_t v) {
  store_8(p, v >> 8);
  store_8(p + 1, v);
}
inline void store_be32(uint8_t* p, uint32_t v) {
  store_8(p, v >> 24);
  store_8(p + 1, v >> 16);
  store_8(p + 2, v >> 8);
  store_8(p + 3, v);
}

// ---- faults (memory.cpp) ----

// Address error for an odd word or long access; in probe mode only recorded. Returns only
// in probe mode or while cpu_idle is 1 (the access then yields 0). The fixed symbol names
// of these and of the slow paths below are for the handlers' register-keeping entry points
// (bus_preserving.h).
[[gnu::cold]] uint32_t address_error(uint32_t address, bool write) asm("koru_address_error");
// The same for a read in program space (PC-relative operands).
[[gnu::cold]] uint32_t address_error_program(uint32_t address) asm("koru_address_error_program");
void watch_read(uint32_t address, uint32_t span, uint8_t kind);
void watch_write(uint32_t address, uint32_t span, uint8_t kind);

// ---- the access primitives ----
// The fast path serves plain RAM straight from the host image; every other access (a
// device page, a watched access, a fault) takes the handler path, which offers it to the
// access watch and calls the page's handler.

#define KORU_HOT [[gnu::always_inline]] inline

// Marked cold so that callers keep their fast path free of register saves: the compiler
// then spills around these calls instead.
[[gnu::cold]] uint32_t bus_read8_slow(uint32_t address) asm("koru_bus_read8_slow");
[[gnu::cold]] uint32_t bus_read16_slow(uint32_t address) asm("koru_bus_read16_slow");
[[gnu::cold]] uint32_t bus_read32_slow(uint32_t address) asm("koru_bus_read32_slow");
[[gnu::cold]] void bus_write8_slow(uint32_t address, uint32_t value) asm("koru_bus_write8_slow");
[[gnu::cold]] void bus_write16_slow(uint32_t address, uint32_t value) asm("koru_bus_write16_slow");
[[gnu::cold]] void bus_write32_slow(uint32_t address, uint32_t value) asm("koru_bus_write32_slow");

// How the primitives reach the slow paths and the address error: with plain calls here;
// the instruction handlers use entry points that keep every register (bus_preserving.h).
struct PlainSlowPath {
  static uint32_t read8(uint32_t a) { return bus_read8_slow(a); }
  static uint32_t read16(uint32_t a) { return bus_read16_slow(a); }
  static uint32_t read32(uint32_t a) { return bus_read32_slow(a); }
  static void write8(uint32_t a, uint32_t v) { bus_write8_slow(a, v); }
  static void write16(uint32_t a, uint32_t v) { bus_write16_slow(a, v); }
  static void write32(uint32_t a, uint32_t v) { bus_write32_slow(a, v); }
  static uint32_t odd_read(uint32_t a) { return address_error(a, false); }
  static void odd_write(uint32_t a) { address_error(a, true); }
  static uint32_t odd_program_read(uint32_t a) { return address_error_program(a); }
};

template <typename Slow = PlainSlowPath>
KORU_HOT uint32_t bus_read8(uint32_t address) {
  address &= 0xFFFFFF;
  if (machine.bus.plain_read[address >> kPageShift]) [[likely]]
    return koru_image[address];
  return Slow::read8(address);
}

template <typename Slow = PlainSlowPath>
KORU_HOT uint32_t bus_read16(uint32_t address) {
  if (address & 1) [[unlikely]]
    return Slow::odd_read(address);
  address &= 0xFFFFFF;
  if (machine.bus.plain_read[address >> kPageShift]) [[likely]]
    return load_be16(koru_image + address);
  return Slow::read16(address);
}

template <typename Slow = PlainSlowPath>
KORU_HOT uint32_t bus_read32(uint32_t address) {
  if (address & 1) [[unlikely]]
    return Slow::odd_read(address);
  address &= 0xFFFFFF;
  if (machine.bus.plain_read[address >> kPageShift]) [[likely]]
    return load_be32(koru_image + address);
  return Slow::read32(address);
}

// PC-relative operands are read in program space: only their fault status differs.
template <typename Slow = PlainSlowPath>
KORU_HOT uint32_t bus_read_program16(uint32_t address) {
  if (address & 1) [[unlikely]]
    return Slow::odd_program_read(address);
  return bus_read16<Slow>(address);
}
template <typename Slow = PlainSlowPath>
KORU_HOT uint32_t bus_read_program32(uint32_t address) {
  if (address & 1) [[unlikely]]
    return Slow::odd_program_read(address);
  return bus_read32<Slow>(address);
}

template <typename Slow = PlainSlowPath>
KORU_HOT void bus_write8(uint32_t address, uint32_t value) {
  address &= 0xFFFFFF;
  if (machine.bus.plain_write[address >> kPageShift]) [[likely]] {
    store_8(koru_image + address, value);
    return;
  }
  Slow::write8(address, value);
}

template <typename Slow = PlainSlowPath>
KORU_HOT void bus_write16(uint32_t address, uint32_t value) {
  if (address & 1) [[unlikely]] {
    Slow::odd_write(address);
    return;
  }
  address &= 0xFFFFFF;
  if (machine.bus.plain_write[address >> kPageShift]) [[likely]] {
    store_be16(koru_image + address, value);
    return;
  }
  Slow::write16(address, value);
}

template <typename Slow = PlainSlowPath>
KORU_HOT void bus_write32(uint32_t address, uint32_t value) {
  if (address & 1) [[unlikely]] {
    Slow::odd_write(address);
    return;
  }
  address &= 0xFFFFFF;
  if (machine.bus.plain_write[address >> kPageShift]) [[likely]] {
    store_be32(koru_image + address, value);
    return;
  }
  Slow::write32(address, value);
}

// The debugger's access watches; while one is on, every access takes the handler path.
void set_read_watch(const Watch& w);
void set_write_watch(const Watch& w);

// Probed accesses for the debugger: failures set probe_error instead of faulting.
struct ProbeResult {
  uint32_t value;
  uint32_t error;  // ProbeError
};
ProbeResult probe_read8(uint32_t address);
ProbeResult probe_read16(uint32_t address);
ProbeResult probe_read32(uint32_t address);
uint32_t probe_write8(uint32_t address, uint32_t value);
uint32_t probe_write16(uint32_t address, uint32_t value);
uint32_t probe_write32(uint32_t address, uint32_t value);

// ---- block transfers of agents other than the CPU ----
// The host-side services that move whole blocks between the host and the emulated
// address space (the disk service's reads and writes, the host drive's file transfers)
// do so as a bus master would: with supervisor data cycles, plain RAM copied straight to
// or from the image, every other page byte by byte through its handlers, so that the
// device owning the page sees the data as if the CPU had moved it (the sprite
// controller's pattern memory, text VRAM's line marks and access controls, the SRAM's
// write enable and guard). The first byte the bus refuses ends the block; the bytes
// moved up to it are returned. Addresses wrap at 16 MB.
uint32_t write_block(uint32_t address, const uint8_t* data, uint32_t n);
uint32_t read_block(uint32_t address, uint8_t* data, uint32_t n);

// ---- handler families and installation ----

// Unmapped: bus error with the read or write cycle.
uint32_t default_read8(uint32_t address);
uint32_t default_read16(uint32_t address);
uint32_t default_read32(uint32_t address);
void default_write8(uint32_t address, uint32_t value);
void default_write16(uint32_t address, uint32_t value);
void default_write32(uint32_t address, uint32_t value);
// Raises the bus error of an access (or records it in probe mode); returns only when the
// fault is dropped, the read then yielding 0.
uint32_t bus_error(uint32_t address, bool write);

uint32_t ram_read8(uint32_t address);
uint32_t ram_read16(uint32_t address);
uint32_t ram_read32(uint32_t address);
void ram_write8(uint32_t address, uint32_t value);
void ram_write16(uint32_t address, uint32_t value);
void ram_write32(uint32_t address, uint32_t value);
// Protected RAM: user-mode writes are privilege violations.
void protected_write8(uint32_t address, uint32_t value);
void protected_write16(uint32_t address, uint32_t value);
void protected_write32(uint32_t address, uint32_t value);

// The process-wide host image of the address space (koru_image, zero until written).
uint8_t* address_space_image();
// Returns every byte of the image to zero.
void clear_address_space();

// The page table entries of one page: its read handlers, its write handlers, and whether
// code can run from it. Every change of the tables goes through these.
void set_page_reads(uint32_t page, Read8 r8, Read16 r16, Read32 r32);
void set_page_writes(uint32_t page, Write8 w8, Write16 w16, Write32 w32);
void set_page_fetch(uint32_t page, bool executable);

// Every page gets the default handlers and no fetch bias.
void install_default_pages();
// Main RAM pages for an area set value: the first floor((v + 1) / 16) pages protected.
void install_ram_pages(uint32_t area_set);
// The flat bus of the conformance suite: all 128 pages plain RAM.
void install_flat_ram();

// The fetch bias of a page whose code runs from the host image.
inline uintptr_t image_fetch_bias() { return reinterpret_cast<uintptr_t>(machine.ram); }

// Runs `transfer` as the cycles of another bus master (a block transfer of a host-side
// service, the DMA controller): supervisor data cycles whose faults are recorded in
// bus.probe_error, not raised; the CPU's mode and any probe in progress come back
// afterwards.
template <typename F>
uint32_t as_bus_master(F transfer) {
  CpuState& cpu = machine.cpu;
  MemoryBus& bus = machine.bus;
  const uint16_t saved_sys = cpu.sys;
  const uint32_t saved_probe_mode = bus.probe_mode;
  const uint32_t saved_probe_error = bus.probe_error;
  cpu.sys = static_cast<uint16_t>(cpu.sys | kSrS);
  bus.probe_mode = 1;
  bus.probe_error = 0;
  uint32_t result = transfer();
  bus.probe_mode = saved_probe_mode;
  bus.probe_error = saved_probe_error;
  cpu.sys = saved_sys;
  return result;
}

}  // namespace koru
