#pragma once
// The host drive: host folders offered to Human68k as drives. KORU's own remote-drive
// driver (KORUDRV.SYS, built from src/storage/korudrv) writes a byte to the port with the
// request's command in D0 and the request packet at A5; the request is carried out on
// the host at once and its result written back into the packet.
//
// Every unit is one host folder, and a request reaches only what lies inside it: each
// name is resolved component by component from the folder's descriptor with openat and
// O_NOFOLLOW, so "..", absolute names and symbolic links (which might lead out) are
// refused with the not-found result, and no check-then-use race is possible.

#include <cstdint>
#include <string>
#include <vector>

#include "machine/host_drive_state.h"

namespace koru {

inline constexpr int kHostDriveUnits = 26;
inline constexpr uint32_t kHostDrivePort = 0xE9F000;  // the byte reads 0x57 there
inline constexpr uint8_t kHostDriveSignature = 0x57;

// Results in the packet's +18.
inline constexpr int32_t kHostFailed = -1;
inline constexpr int32_t kHostNotFound = -2;
inline constexpr int32_t kHostTooManyFiles = -4;
inline constexpr int32_t kHostWriteProtected = -19;  // "書き込み禁止です"
inline constexpr int32_t kHostDiskFull = -23;
inline constexpr int32_t kHostBadSeek = -25;

// Folders named on the command line (--host-folder), offered after the configured ones
// for this run only.
void set_command_line_host_folders(const std::vector<std::string>& folders);
// From the configured HOSTDIRn folders and the command line's: the units, in that order.
// A folder that cannot be opened is no unit; `report` gets a message for each. Returns
// how many were left out. Open files of an earlier set of units are closed.
int configure_host_drive(std::vector<std::string>* report = nullptr);
// The folders currently offered, in unit order.
std::vector<std::string> host_drive_folders();

// The machine's reset and shutdown, and Human68k's initialisation of the driver: every
// open file's descriptor closed, every search forgotten.
void reset_host_drive();
// After the host drive's record (machine.host_drive) was loaded from elsewhere, with the
// descriptors this process held closed first by reset_host_drive: the descriptors the
// record names are not this process's, so every open file is opened again by its host
// path and mode (one that is gone, or no longer a regular file, is dropped: its control
// block then names no open file), and every search lists its folder again at its next
// request.
void restore_host_drive();

// The drive the system gave unit 0 when it started the driver (0 = A:), or -1 while the
// driver has not been started (since the program's start, or the last forget).
int host_drive_first_drive();
void forget_host_drive_start();

// KORU's own programs on the emulated side (the launcher of `koru run`) use the same
// port with commands 0x60-0x6F and a packet of the driver's shape at A5; the service
// installed here carries them out (none at start: they are ignored).
inline constexpr uint32_t kHostProgramFirst = 0x60;
inline constexpr uint32_t kHostProgramLast = 0x6F;
using HostProgramService = void (*)(uint32_t command, uint32_t packet);
void set_host_program_service(HostProgramService service);

// Slot 15 of the I/O page: bytes only; 0xE9E000-0xE9EFFF is a bus error.
uint32_t host_drive_read8(uint32_t address);
// Program load: the host drive port's I/O slot (slot 15), which answers bytes only.
void install_host_drive_port();
void host_drive_write8(uint32_t address, uint32_t value);

// One request: `command` as the driver gives it (bit 7, the verify flag, is ignored),
// the packet at `packet`.
void host_drive_request(uint32_t command, uint32_t packet);

}  // namespace koru
