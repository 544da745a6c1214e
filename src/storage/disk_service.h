#pragma once
// The IOCS disk calls $40-$4F, served on the host against the image files instead of by
// the ROM's floppy and hard-disk drivers. A call reads its arguments from the CPU's
// registers (D1 unit word, D2 position, D3 byte count, A1 buffer), moves the data straight
// between the file and emulated memory and leaves its result in D0.

#include <cstdint>
#include <cstdio>

namespace koru {

// The calls, by IOCS number.
enum DiskCall : uint32_t {
  kDiskSeek = 0x40,
  kDiskVerify = 0x41,
  kDiskReadDiagnostic = 0x42,
  kDiskInitialise = 0x43,
  kDiskSense = 0x44,
  kDiskWrite = 0x45,
  kDiskRead = 0x46,
  kDiskRecalibrate = 0x47,
  kDiskAssign = 0x48,
  kDiskWriteDeleted = 0x49,
  kDiskReadId = 0x4A,
  kDiskBadFormat = 0x4B,
  kDiskReadDeleted = 0x4C,
  kDiskFormat = 0x4D,
  kDiskCheck = 0x4E,
  kDiskEject = 0x4F,
};

// Floppy results (the controller's first status byte in the high byte).
inline constexpr uint32_t kFdFailed = 0x08000000;
inline constexpr uint32_t kFdNoDisk = 0x48000000;
inline constexpr uint32_t kDiskPresent = 0x20000000;
inline constexpr uint32_t kFdSenseNoDisk = 0x80000000;
inline constexpr uint32_t kDiskAlways = 0xFFFFFFFF;
// Hard-disk results.
inline constexpr uint32_t kHdOk = 0;
inline constexpr uint32_t kHdFailed = 0xFFFFFFFF;

// Unit words below this are hard-disk units.
inline constexpr uint32_t kFirstFloppyUnit = 0x9000;

// Puts the sixteen calls into the IOCS hook table (program load).
void register_disk_services();
// Runs call `number` (0x40-0x4F) on the current registers, as the TRAP #15 hook does:
// the access lamp, the routine, D0 and the call's cost in cycles.
void disk_call(uint32_t number);

// Lights the access lamp of the unit: the hard disk's, or the floppy drive's while it
// holds a disk. The panel is refreshed when the lamp was off.
void disk_led_touch(uint32_t unit);

// n bytes of the file into emulated memory at `address`, as the bus master's cycles of
// write_block (plain RAM straight, every device through its handlers), up to the first
// byte the bus refuses. Returns the bytes stored.
int64_t copy_in(uint32_t address, uint32_t n, std::FILE* file);
// n bytes of emulated memory to the file, read as read_block does. Returns the bytes
// written, -1 when the bus refuses any of them.
int64_t copy_out(uint32_t address, uint32_t n, std::FILE* file);

// The branches of the calls that do not go by the unit class alone.
uint32_t floppy_call(uint32_t number);
uint32_t hard_disk_call(uint32_t number);
uint32_t drive_check();

}  // namespace koru
