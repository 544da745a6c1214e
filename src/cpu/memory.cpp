// The bus's slow paths: the page handlers of RAM, protected RAM and unmapped pages, bus
// and address errors, the access watches, probed accesses for the debugger, the host image
// of the address space.

#include "cpu/memory.h"

#include <sys/mman.h>

#include <cstring>

#include "cpu/mc68_etc.h"

namespace koru {
namespace {

// Function codes in the low bits of the bus/address error status word: data access in
// user (0x01) or supervisor (0x05) mode, bit 4 set for a read.
uint32_t data_fault_status(bool write) {
  // A supervisor data read gives 0x15 and a user data write 0x01.
  uint32_t fc = (machine.cpu.sys & kSrS) ? 0x05 : 0x01;
  return write ? fc : fc | 0x10;
}

// With lo at 0x1000, a long at 0x0FFE ends at 0x1001 and hits, while a word there ends at 0x0FFF
// and misses.
bool watch_hits(const Watch& w, uint32_t address, uint32_t span) {
  // A word or long access hits when any of its bytes lies in [lo, hi).
  return address < w.hi && address + (span - 1) >= w.lo;
}

void record_hit(uint32_t address, uint8_t kind) {
  MemoryBus& bus = machine.bus;
  // The first hit wins: while its countdown runs, later hits are ignored, so address and kind
  // still describe the access that started it.
  if (machine.cpu.cpu_idle || bus.watch_countdown != 0) return;
  bus.watch_hit_address = address;
  bus.watch_hit_kind = kind;
  bus.watch_countdown = bus.watch_delay;
  // A watch_delay of 0 starts no countdown and raises no attention, so the next hit simply
  // overwrites the recorded one.
  if (bus.watch_countdown != 0) raise_attention(kAttnWatch);
}

}  // namespace

uint32_t address_error(uint32_t address, bool write) {
  MemoryBus& bus = machine.bus;
  if (bus.probe_mode) {
    bus.probe_error = write ? kProbeOddWrite : kProbeOddRead;
    return 0;
  }
  // Status and address must be stored before guarded_exception, which normally does not come back
  // here. The address keeps its upper eight bits, because the bus primitives test for oddness
  // before they mask.
  machine.cpu.fault_status = data_fault_status(write);
  machine.cpu.fault_address = address;
  guarded_exception(kVectorAddressError);
  return 0;
}

uint32_t address_error_program(uint32_t address) {
  MemoryBus& bus = machine.bus;
  if (bus.probe_mode) {
    bus.probe_error = kProbeOddRead;
    return 0;
  }
  // The same layout as data_fault_status with the read bit set, but with the program-space
  // function codes 6 and 2 in place of 5 and 1.
  machine.cpu.fault_status = (machine.cpu.sys & kSrS) ? 0x16 : 0x12;
  machine.cpu.fault_address = address;
  guarded_exception(kVectorAddressError);
  return 0;
}

uint32_t bus_error(uint32_t address, bool write) {
  MemoryBus& bus = machine.bus;
  if (bus.probe_mode) {
    bus.probe_error = write ? kProbeUnmappedWrite : kProbeUnmappedRead;
    return 0;
  }
  machine.cpu.fault_status = data_fault_status(write);
  machine.cpu.fault_address = address & 0xFFFFFF;
  guarded_exception(kVectorBusError);
  return 0;
}

void watch_read(uint32_t address, uint32_t span, uint8_t kind) {
  if (watch_hits(machine.bus.read_watch, address, span)) record_hit(address, kind);
}

void watch_write(uint32_t address, uint32_t span, uint8_t kind) {
  if (watch_hits(machine.bus.write_watch, address, span)) record_hit(address, kind);
}

// ---- the handler path ----

uint32_t bus_read8_slow(uint32_t a) {
  MemoryBus& bus = machine.bus;
  // The watch comes before the handler because the handler may fault and not return; a faulting
  // access is therefore recorded too. Lower-case kinds mark byte accesses, upper-case ones words
  // and longs alike.
  if (bus.read_watch.enable) watch_read(a, 1, 'r');
  // The page index is not masked here, so the caller must pass a 24-bit address, as the bus
  // primitives do: 0x040000 selects page 2.
  return bus.read8[a >> kPageShift](a);
}
uint32_t bus_read16_slow(uint32_t a) {
  MemoryBus& bus = machine.bus;
  if (bus.read_watch.enable) watch_read(a, 2, 'R');
  return bus.read16[a >> kPageShift](a);
}
uint32_t bus_read32_slow(uint32_t a) {
  MemoryBus& bus = machine.bus;
  if (bus.read_watch.enable) watch_read(a, 4, 'R');
  // The page of the first byte serves the whole long: one at 0x01FFFE goes to page 0's handler
  // although its last two bytes lie in page 1.
  return bus.read32[a >> kPageShift](a);
}
void bus_write8_slow(uint32_t a, uint32_t v) {
  MemoryBus& bus = machine.bus;
  if (bus.write_watch.enable) watch_write(a, 1, 'w');
  bus.write8[a >> kPageShift](a, v);
}
void bus_write16_slow(uint32_t a, uint32_t v) {
  MemoryBus& bus = machine.bus;
  if (bus.write_watch.enable) watch_write(a, 2, 'W');
  bus.write16[a >> kPageShift](a, v);
}
void bus_write32_slow(uint32_t a, uint32_t v) {
  MemoryBus& bus = machine.bus;
  if (bus.write_watch.enable) watch_write(a, 4, 'W');
  bus.write32[a >> kPageShift](a, v);
}

// ---- probed accesses ----

namespace {
// Nests: a probe made inside a bus master's transfer (a device that a block write starts
// reading memory) leaves the transfer in probe mode, with its own error, as it was.
template <typename F>
ProbeResult probed(F access) {
  MemoryBus& bus = machine.bus;
  const uint32_t saved_mode = bus.probe_mode;
  const uint32_t saved_error = bus.probe_error;
  bus.probe_mode = 1;
  bus.probe_error = 0;
  uint32_t value = access();
  ProbeResult r{bus.probe_error ? 0 : value, bus.probe_error};
  bus.probe_mode = saved_mode;
  bus.probe_error = saved_error;
  return r;
}
}  // namespace

ProbeResult probe_read8(uint32_t a) {
  return probed([a] { return bus_read8(a); });
}
ProbeResult probe_read16(uint32_t a) {
  return probed([a] { return bus_read16(a); });
}
ProbeResult probe_read32(uint32_t a) {
  return probed([a] { return bus_read32(a); });
}
uint32_t probe_write8(uint32_t a, uint32_t v) {
  // The dummy 0 gives probed() a value to carry; only the error is passed on.
  return probed([a, v] {
           bus_write8(a, v);
           return 0u;
         })
      .error;
}
uint32_t probe_write16(uint32_t a, uint32_t v) {
  return probed([a, v] {
           bus_write16(a, v);
           return 0u;
         })
      .error;
}
uint32_t probe_write32(uint32_t a, uint32_t v) {
  return probed([a, v] {
           bus_write32(a, v);
           return 0u;
         })
      .error;
}

// ---- block transfers ----

namespace {

// The bytes of [address, address + left) that lie in address's page.
uint32_t page_span(uint32_t address, uint32_t left) {
  uint32_t room = kPageSize - (address & (kPageSize - 1));
  return left < room ? left : room;
}

}  // namespace

uint32_t write_block(uint32_t address, const uint8_t* data, uint32_t n) {
  return as_bus_master([&] {
    const MemoryBus& bus = machine.bus;
    uint32_t done = 0;
    while (done < n) {
      uint32_t a = (address + done) & 0xFFFFFF;
      uint32_t span = page_span(a, n - done);
      if (bus.plain_write[a >> kPageShift]) {
        std::memcpy(machine.ram + a, data + done, span);
        done += span;
        continue;
      }
      for (uint32_t i = 0; i < span; ++i, ++done) {
        bus_write8_slow(a + i, data[done]);
        if (bus.probe_error) return done;
      }
    }
    return done;
  });
}

uint32_t read_block(uint32_t address, uint8_t* data, uint32_t n) {
  return as_bus_master([&] {
    const MemoryBus& bus = machine.bus;
    uint32_t done = 0;
    while (done < n) {
      uint32_t a = (address + done) & 0xFFFFFF;
      uint32_t span = page_span(a, n - done);
      if (bus.plain_read[a >> kPageShift]) {
        std::memcpy(data + done, machine.ram + a, span);
        done += span;
        continue;
      }
      for (uint32_t i = 0; i < span; ++i, ++done) {
        uint32_t v = bus_read8_slow(a + i);
        if (bus.probe_error) return done;
        data[done] = static_cast<uint8_t>(v);
      }
    }
    return done;
  });
}

// ---- handler families ----

uint32_t default_read8(uint32_t a) { return bus_error(a, false); }
uint32_t default_read16(uint32_t a) { return bus_error(a, false); }
uint32_t default_read32(uint32_t a) { return bus_error(a, false); }
void default_write8(uint32_t a, uint32_t) { bus_error(a, true); }
void default_write16(uint32_t a, uint32_t) { bus_error(a, true); }
void default_write32(uint32_t a, uint32_t) { bus_error(a, true); }

// These run when the fast path is off for a page, for example under a watch. Their addresses also
// identify plain RAM to refresh_plain, so a substitute that behaves the same would still lose the
// fast path.
uint32_t ram_read8(uint32_t a) { return *host_ptr(a); }
uint32_t ram_read16(uint32_t a) { return load_be16(host_ptr(a)); }
uint32_t ram_read32(uint32_t a) { return load_be32(host_ptr(a)); }
void ram_write8(uint32_t a, uint32_t v) { *host_ptr(a) = static_cast<uint8_t>(v); }
void ram_write16(uint32_t a, uint32_t v) { store_be16(host_ptr(a), v); }
void ram_write32(uint32_t a, uint32_t v) { store_be32(host_ptr(a), v); }

namespace {
// A user-mode write to protected RAM: the stacked PC is the instruction's address only
// when it had read no extension word.
bool protection_allows() {
  if (machine.cpu.sys & kSrS) return true;
  if (machine.bus.probe_mode || machine.cpu.cpu_idle) return false;
  // continue_execution has already moved pc past the opcode word: for an instruction at 0x1000 it
  // holds 0x1002 and goes back to 0x1000. This must precede the exception, which stacks pc.
  machine.cpu.pc -= 2;
  guarded_exception(kVectorPrivilege);
  return false;
}
}  // namespace

void protected_write8(uint32_t a, uint32_t v) {
  if (protection_allows()) ram_write8(a, v);
}
void protected_write16(uint32_t a, uint32_t v) {
  if (protection_allows()) ram_write16(a, v);
}
void protected_write32(uint32_t a, uint32_t v) {
  if (protection_allows()) ram_write32(a, v);
}

// ---- installation ----

// Zero-initialised, so its pages are mapped only when first written.
alignas(4096) uint8_t koru_image[kAddressSpaceSize + kAddressSpacePad];

uint8_t* address_space_image() { return koru_image; }

void clear_address_space() {
  uint8_t* image = address_space_image();
  if (!image) return;
  // Dropping the pages is much faster than writing 16 MB; they read back as zero.
  if (madvise(image, kAddressSpaceSize + kAddressSpacePad, MADV_DONTNEED) != 0) {
    std::memset(image, 0, kAddressSpaceSize + kAddressSpacePad);
  }
  // The padding past 16 MB holds ILLEGAL opcodes: the threaded tail fetches at pc without
  // masking it, and a program that runs off the end of the address space there takes an
  // illegal-instruction exception instead of running on through host memory.
  for (uint32_t a = kAddressSpaceSize; a < kAddressSpaceSize + kAddressSpacePad; a += 2) store_be16(image + a, 0x4AFC);
}

namespace {
// A page is served straight from the image when its handlers are the plain RAM family
// and no watch is on.
void refresh_plain(uint32_t page) {
  MemoryBus& bus = machine.bus;
  bus.plain_read[page] = !bus.read_watch.enable && bus.read8[page] == ram_read8 && bus.read16[page] == ram_read16 &&
                         bus.read32[page] == ram_read32;
  bus.plain_write[page] = !bus.write_watch.enable && bus.write8[page] == ram_write8 &&
                          bus.write16[page] == ram_write16 && bus.write32[page] == ram_write32;
  bus.plain_modify[page] = bus.plain_read[page] && bus.plain_write[page];
}
}  // namespace

void set_page_reads(uint32_t page, Read8 r8, Read16 r16, Read32 r32) {
  MemoryBus& bus = machine.bus;
  bus.read8[page] = r8;
  bus.read16[page] = r16;
  bus.read32[page] = r32;
  refresh_plain(page);
}

void set_page_writes(uint32_t page, Write8 w8, Write16 w16, Write32 w32) {
  MemoryBus& bus = machine.bus;
  bus.write8[page] = w8;
  bus.write16[page] = w16;
  bus.write32[page] = w32;
  refresh_plain(page);
}

void set_read_watch(const Watch& w) {
  machine.bus.read_watch = w;
  // The enable bit enters the flag of every page, so all are recomputed, after the new watch has
  // been stored.
  for (uint32_t p = 0; p < kPageCount; ++p) refresh_plain(p);
}

void set_write_watch(const Watch& w) {
  machine.bus.write_watch = w;
  for (uint32_t p = 0; p < kPageCount; ++p) refresh_plain(p);
}

// The bias is the image base, not the page's own start, because fetch_opcode adds the full 24-bit
// pc to it. It is copied from machine.ram, so ram must be set first and the pages reinstalled if
// it changes.
void set_page_fetch(uint32_t page, bool executable) { machine.bus.fetch[page] = executable ? image_fetch_bias() : 0; }

void install_default_pages() {
  for (uint32_t p = 0; p < kPageCount; ++p) {
    set_page_reads(p, default_read8, default_read16, default_read32);
    set_page_writes(p, default_write8, default_write16, default_write32);
    set_page_fetch(p, false);
  }
}

void install_ram_pages(uint32_t area_set) {
  // Rounds down: a last partial page of RAM keeps its earlier handlers.
  uint32_t pages = machine.ram_size >> kPageShift;
  // An area_set of 0x0F protects one page and 0x1F two.
  uint32_t protected_pages = (area_set + 1) / 16;
  for (uint32_t p = 0; p < pages && p < kPageCount; ++p) {
    set_page_reads(p, ram_read8, ram_read16, ram_read32);
    if (p < protected_pages) {
      set_page_writes(p, protected_write8, protected_write16, protected_write32);
    } else {
      set_page_writes(p, ram_write8, ram_write16, ram_write32);
    }
    set_page_fetch(p, true);
  }
}

void install_flat_ram() {
  machine.ram = address_space_image();
  machine.ram_size = kAddressSpaceSize;
  // The defaults go in first, since they would overwrite the RAM pages; ram and ram_size are set
  // before both because install_ram_pages depends on them.
  install_default_pages();
  install_ram_pages(0x0E);  // nothing protected
}

}  // namespace koru
