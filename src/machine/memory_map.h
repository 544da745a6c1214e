#pragma once
// The bus's page tables and watch settings, kept in the machine record.

#include <cstdint>

namespace koru {

using Read8 = uint32_t (*)(uint32_t address);
using Read16 = uint32_t (*)(uint32_t address);
using Read32 = uint32_t (*)(uint32_t address);
using Write8 = void (*)(uint32_t address, uint32_t value);
using Write16 = void (*)(uint32_t address, uint32_t value);
using Write32 = void (*)(uint32_t address, uint32_t value);

inline constexpr uint32_t kPageCount = 128;
inline constexpr uint32_t kPageShift = 17;
inline constexpr uint32_t kPageSize = 1u << kPageShift;
// The IPL ROM, the last page of the address space.
inline constexpr uint32_t kIplRomBase = 0xFE0000;
inline constexpr uint32_t kIplRomSize = 0x20000;
inline bool in_ipl_rom(uint32_t address) { return address - kIplRomBase < kIplRomSize; }
// The host image of the address space: 16 MB plus room for an instruction's extension
// words read past its end.
inline constexpr uint32_t kAddressSpaceSize = 0x1000000;
inline constexpr uint32_t kAddressSpacePad = 0x10000;

struct Watch {
  uint16_t enable;
  uint32_t lo;  // watched range lo <= address < hi
  uint32_t hi;
};

enum ProbeError : uint32_t {
  kProbeOk = 0,
  kProbeOddRead = 1,
  kProbeOddWrite = 2,
  kProbeUnmappedRead = 3,
  kProbeUnmappedWrite = 4,
};

struct MemoryBus {
  Read8 read8[kPageCount];
  Read16 read16[kPageCount];
  Read32 read32[kPageCount];
  Write8 write8[kPageCount];
  Write16 write16[kPageCount];
  Write32 write32[kPageCount];
  uintptr_t fetch[kPageCount];  // host bias for instruction fetch, 0 when code cannot run there
  // 1 where the page's handlers are the plain RAM family: the primitives then access the
  // host image directly instead of calling them (the same result, without the call).
  uint8_t plain_read[kPageCount];
  uint8_t plain_write[kPageCount];
  uint8_t plain_modify[kPageCount];  // both: a read-modify-write operand is served in place

  uint32_t probe_mode;
  uint32_t probe_error;

  Watch read_watch;
  Watch write_watch;
  uint32_t watch_hit_address;
  uint8_t watch_hit_kind;  // 'r' byte read, 'R' word/long read, 'w' byte write, 'W' word/long write
  uint32_t watch_countdown;
  uint32_t watch_delay;
};

}  // namespace koru
