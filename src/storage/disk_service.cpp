// The IOCS disk calls $40-$4F against the image files, for the floppy drives and the hard-
// disk units.

#include "storage/disk_service.h"

#include <algorithm>
#include <vector>

#include "cpu/em_trap.h"
#include "cpu/memory.h"
#include "guard/virus_warn.h"
#include "machine/machine_state.h"
#include "platform/host.h"
#include "storage/disk_image.h"

namespace koru {
namespace {

constexpr int32_t kFloppyLampOn = 20;
constexpr int32_t kHdLampOn = 6;

// Transfers move in pieces, so a huge count needs no huge buffer.
constexpr uint32_t kChunk = 0x10000;

struct CallInfo {
  bool led;
  uint32_t cost;
};

const CallInfo kCalls[16] = {
    {true, 400},   // $40 seek
    {true, 1000},  // $41 verify
    {true, 0},     // $42 read diagnostic
    {true, 0},     // $43 initialise
    {false, 0},    // $44 drive sense
    {true, 1000},  // $45 write
    {true, 1000},  // $46 read
    {true, 0},     // $47 recalibrate
    {false, 0},    // $48 assign
    {true, 0},     // $49 write deleted data
    {true, 0},     // $4A read ID
    {true, 0},     // $4B bad format
    {true, 0},     // $4C read deleted data
    {true, 8000},  // $4D format
    {false, 0},    // $4E drive check
    {false, 0},    // $4F eject
};

uint32_t& d(int n) { return machine.cpu.regs[n]; }
uint32_t& a(int n) { return machine.cpu.regs[8 + n]; }
uint32_t unit_word() { return d(1) & 0xFFFF; }
uint32_t unit_number() { return unit_word() >> 8 & 0xF; }
int floppy_drive() { return static_cast<int>(unit_word() >> 8 & 3); }
uint32_t buffer() { return a(1) & 0xFFFFFF; }

// The floppy position of D2 on the unit's geometry: C H R with N kept.
struct FloppyPosition {
  const DiskGeometry* g;
  int64_t linear;  // L: sectors from the start of the image
  bool valid;
};

FloppyPosition floppy_position() {
  const DiskGeometry& g = kDiskGeometry[machine.floppy[floppy_drive()].media_type & 3];
  uint32_t c = d(2) >> 16 & 0xFF, h = d(2) >> 8 & 1, r = d(2) & 0xFF;
  int64_t l = (2 * static_cast<int64_t>(c) + h) * g.sectors + r - 1;
  // Record 0 is accepted, but not in front of the first sector: a transfer there would
  // land on the boot sector without the write guard's question.
  bool valid = c <= 80 && r <= static_cast<uint32_t>(g.sectors) && l >= 0;
  return {&g, l, valid};
}

// The sector a transfer of n bytes from l ends in.
int64_t last_sector(const FloppyPosition& p, uint32_t n) {
  return p.linear + (static_cast<int64_t>(n) - 1) / p.g->sector_size;
}

// D2 := the last sector transferred (N kept), D3 := 0, A1 advanced; returns its cylinder.
uint32_t update_floppy_position(const FloppyPosition& p, uint32_t n) {
  int64_t last = last_sector(p, n);
  int64_t s = p.g->sectors;
  d(2) = (d(2) & 0xFF000000) + static_cast<uint32_t>((last / s / 2) << 16) +
         static_cast<uint32_t>(((last / s) & 1) << 8) + static_cast<uint32_t>(last % s) + 1;
  d(3) = 0;
  a(1) += n;
  return static_cast<uint32_t>(last / s / 2);
}

bool seek_to(std::FILE* f, int64_t offset) { return offset >= 0 && fseeko(f, offset, SEEK_SET) == 0; }

uint32_t floppy_read() {
  FloppyPosition p = floppy_position();
  if (!p.valid) return kFdFailed;
  FilePtr f = open_unit_image(unit_word(), "rb");
  if (!f) return kFdNoDisk;
  int64_t n = seek_to(f.get(), p.linear * p.g->sector_size) ? copy_in(buffer(), d(3), f.get()) : -1;
  f.reset();
  if (n != d(3)) return kFdFailed;
  return update_floppy_position(p, d(3));
}

uint32_t floppy_write() {
  FloppyPosition p = floppy_position();
  if (!p.valid || !unit_present(unit_word())) return kFdFailed;
  int drive = floppy_drive();
  // The user chose the image read-only.
  if (kDriveWriteProtected.in(machine.floppy[drive].status_bits)) return kFdFailed;
  // The file opened for reading a moment ago: a failure now is write protection, which
  // must not empty the drive.
  FilePtr f = open_floppy_image(unit_word(), "r+b");
  if (!f) return kFdFailed;
  if (p.linear == 0 && !guard_check(drive)) return kFdFailed;
  if (!seek_to(f.get(), p.linear * p.g->sector_size)) return kFdFailed;
  int64_t n = copy_out(buffer(), d(3), f.get());
  if (!close_written(f) || n != d(3)) return kFdFailed;
  return update_floppy_position(p, d(3));
}

uint32_t floppy_verify() {
  uint32_t u = unit_number() << 24;
  FloppyPosition p = floppy_position();
  if (!p.valid || !unit_present(unit_word())) return u + 0x08000400;
  update_floppy_position(p, d(3));
  return u + 0x800;
}

uint32_t floppy_read_diagnostic() {
  FloppyPosition p = floppy_position();
  if (!p.valid) return kFdFailed;
  if (!unit_present(unit_word())) return kFdNoDisk;
  return static_cast<uint32_t>(last_sector(p, d(3)) / p.g->sectors / 2);
}

uint32_t floppy_read_id() {
  const DiskGeometry& g = kDiskGeometry[machine.floppy[floppy_drive()].media_type & 3];
  uint32_t n = d(2) >> 24, c = d(2) >> 16 & 0xFF, h = d(2) >> 8 & 1;
  if (c > 80) return kFdFailed;
  if (!unit_present(unit_word())) return kFdNoDisk;
  int64_t track = 2 * static_cast<int64_t>(c) + h;
  uint32_t result =
      static_cast<uint32_t>((track * g.sectors + (static_cast<int64_t>(d(3)) - 1) / g.sector_size) / g.sectors / 2);
  int32_t size_of_n = n <= 3 ? 128 << n : 0;
  if (size_of_n != g.sector_size) result += 0x00040000;
  return result;
}

uint32_t floppy_seek() {
  uint32_t u = unit_number();
  return (unit_present(unit_word()) ? 0x20 + u : 0x28 + u) << 24;
}

uint32_t floppy_recalibrate() {
  uint32_t u = unit_number();
  if (machine.options.fdnum == 0 && u >= 2) return (0x30 + u) << 24;
  return floppy_seek();
}

// ---- hard disks ----

// Record n lies at n x 256; D2 is taken as an unsigned record number.
int64_t record_offset() { return static_cast<int64_t>(d(2)) * kHdRecordSize; }

// SASI addresses 21-bit block numbers: nothing is written beyond that, so that a program
// cannot grow an image file without bound.
constexpr uint64_t kSasiRecords = 1u << 21;
bool within_unit(uint64_t bytes) {
  return d(2) < kSasiRecords && d(2) + (bytes + kHdRecordSize - 1) / kHdRecordSize <= kSasiRecords;
}

// Only the hard-disk class (0x8000-0x8FFF) has units; the other unit words below the
// floppies name no device.
FilePtr open_hd(const char* mode) {
  return (unit_word() >> 12) == kUnitClassHardDisk ? open_unit_image(unit_word(), mode) : nullptr;
}
bool hd_present() { return open_hd("rb") != nullptr; }

void update_hd_position(uint32_t n) {
  a(1) += n;
  d(2) += static_cast<uint32_t>((static_cast<int64_t>(n) - 1) / kHdRecordSize);
  d(3) = 0;
}

uint32_t hd_read() {
  FilePtr f = open_hd("rb");
  if (!f) return kHdFailed;
  int64_t n = seek_to(f.get(), record_offset()) ? copy_in(buffer(), d(3), f.get()) : -1;
  f.reset();
  if (n != d(3)) return kHdFailed;
  update_hd_position(d(3));
  return kHdOk;
}

// The boot records and the records after the partition table that a boot-sector virus
// would rewrite.
bool guarded_record(int32_t r) { return r < 4 || (r >= 33 && r <= 36); }

uint32_t hd_write() {
  if (!hd_present() || !within_unit(d(3))) return kHdFailed;
  FilePtr f = open_hd("r+b");
  if (!f) return kHdFailed;
  if (guarded_record(static_cast<int32_t>(d(2))) && !guard_check(kGuardHardDisk)) return kHdFailed;
  if (!seek_to(f.get(), record_offset())) return kHdFailed;
  int64_t n = copy_out(buffer(), d(3), f.get());
  if (!close_written(f) || n != d(3)) return kHdFailed;
  update_hd_position(d(3));
  return kHdOk;
}

uint32_t hd_verify() {
  if (!hd_present()) return kHdFailed;
  update_hd_position(d(3));
  return kHdOk;
}

// Writes 33 zero records from D2 on, creating the unit's image when it has none.
uint32_t hd_format() {
  constexpr std::size_t kFormatBytes = 33 * kHdRecordSize;
  if (!within_unit(kFormatBytes)) return kHdFailed;
  FilePtr f = open_hd("r+b");
  if (!f && (unit_word() >> 12) == kUnitClassHardDisk && hard_disk_path(static_cast<int>(unit_number())).empty()) {
    f = create_hard_disk(static_cast<int>(unit_number()));
  }
  if (!f) return kHdFailed;
  if (!seek_to(f.get(), record_offset())) return kHdFailed;
  static const uint8_t zeros[kFormatBytes] = {};
  bool ok = std::fwrite(zeros, 1, kFormatBytes, f.get()) == kFormatBytes;
  return close_written(f) && ok ? kHdOk : kHdFailed;
}

uint32_t hd_absent_seek() { return unit_number() - 0xD8; }

}  // namespace

void disk_led_touch(uint32_t unit) {
  int32_t old;
  if (unit < kFirstFloppyUnit) {
    old = machine.hd_led;
    machine.hd_led = kHdLampOn;
  } else {
    FloppyDrive& fd = machine.floppy[unit >> 8 & 3];
    old = fd.presence;
    if (fd.presence != 0)
      fd.presence = kFloppyLampOn;
    else
      return;
  }
  if (old <= 1 && has_host()) host_picture().refresh_panel();
}

// The sectors go through the bus as a bus master's cycles (write_block), so that every
// device sees its data; the first byte the bus refuses ends the transfer.
int64_t copy_in(uint32_t address, uint32_t n, std::FILE* file) {
  std::vector<uint8_t> piece(std::min<uint32_t>(n, kChunk));
  uint32_t stored = 0;
  while (stored < n) {
    uint32_t want = std::min<uint32_t>(static_cast<uint32_t>(piece.size()), n - stored);
    uint32_t got = static_cast<uint32_t>(std::fread(piece.data(), 1, want, file));
    uint32_t put = write_block(address + stored, piece.data(), got);
    stored += put;
    if (put < got || got < want) break;
  }
  return stored;
}

// The same the other way (read_block); a byte the bus refuses fails the whole transfer.
int64_t copy_out(uint32_t address, uint32_t n, std::FILE* file) {
  std::vector<uint8_t> piece(std::min<uint32_t>(n, kChunk));
  uint32_t written = 0;
  while (written < n) {
    uint32_t want = std::min<uint32_t>(static_cast<uint32_t>(piece.size()), n - written);
    if (read_block(address + written, piece.data(), want) < want) return -1;
    uint32_t put = static_cast<uint32_t>(std::fwrite(piece.data(), 1, want, file));
    written += put;
    if (put < want) break;
  }
  return written;
}

uint32_t drive_check() {
  uint32_t unit = unit_word();
  FloppyDrive& fd = machine.floppy[unit >> 8 & 3];
  switch (d(2) & 0xF) {
    case 1:
      if (unit >= kFirstFloppyUnit && !kDriveEjectInhibited.in(fd.status_bits) && machine.options.eject) {
        eject_image(static_cast<int>(unit >> 8 & 3));
      }
      break;
    case 2: kDriveEjectInhibited.set(fd.status_bits, true); break;
    case 3: kDriveEjectInhibited.set(fd.status_bits, false); break;
    case 4: kDriveLampBlink.set(fd.status_bits, fd.presence == 0); break;
    default: break;
  }
  bool present = unit < kFirstFloppyUnit ? hd_present() : unit_present(unit);
  uint32_t status = !present ? 0x04 : floppy_protection(unit) != 0 ? 0x0A : 0x02;
  status |= fd.status_bits & ~7u;
  if (d(2) == 8) {
    if (fd.inserted_flag) {
      fd.inserted_flag = 0;
      return kDiskAlways;
    }
    uint32_t result = fd.ejected_flag ? kDiskAlways : 1;
    fd.ejected_flag = 0;
    return result;
  }
  if (d(2) == 9) return status & 0xF3;
  return status;
}

uint32_t floppy_call(uint32_t number) {
  switch (number) {
    case kDiskSeek: return floppy_seek();
    case kDiskVerify: return floppy_verify();
    case kDiskReadDiagnostic: return floppy_read_diagnostic();
    case kDiskInitialise: return kDiskPresent;
    case kDiskSense: return unit_present(unit_word()) ? kDiskPresent : kFdSenseNoDisk;
    case kDiskWrite: return floppy_write();
    case kDiskRead:
    case kDiskReadDeleted: return floppy_read();
    case kDiskRecalibrate: return floppy_recalibrate();
    case kDiskAssign: return 0;
    case kDiskWriteDeleted: return kFdFailed;
    case kDiskReadId: return floppy_read_id();
    case kDiskBadFormat: return kDiskAlways;
    case kDiskFormat: return kFdFailed;  // floppy images are not formatted
    case kDiskCheck: return drive_check();
    case kDiskEject:
      if (machine.options.eject) eject_image(floppy_drive());
      return kDiskAlways;
    default: return kFdFailed;
  }
}

uint32_t hard_disk_call(uint32_t number) {
  switch (number) {
    case kDiskSeek: return hd_present() ? kHdOk : hd_absent_seek();
    case kDiskVerify: return hd_verify();
    case kDiskReadDiagnostic: return hd_present() ? kHdOk : kHdFailed;
    case kDiskInitialise: return kDiskPresent;
    case kDiskSense: return hd_present() ? kDiskPresent : kHdFailed;
    case kDiskWrite: return hd_write();
    case kDiskRead:
    case kDiskReadDeleted: return hd_read();
    case kDiskRecalibrate: return hd_present() ? (0x20 + unit_number()) << 24 : hd_absent_seek();
    case kDiskAssign: return 0;
    case kDiskWriteDeleted:
    case kDiskReadId: return kFdFailed;
    case kDiskBadFormat: return kDiskAlways;
    case kDiskFormat: return hd_format();
    case kDiskCheck: return drive_check();
    case kDiskEject: return kDiskAlways;
    default: return kHdFailed;
  }
}

void disk_call(uint32_t number) {
  const CallInfo& info = kCalls[number & 0xF];
  uint32_t unit = unit_word();
  if (info.led) disk_led_touch(unit);
  d(0) = unit < kFirstFloppyUnit ? hard_disk_call(number) : floppy_call(number);
  if (info.cost) add_cycles(machine.queue, info.cost);
}

namespace {

template <uint32_t N>
void disk_hook() {
  disk_call(N);
}

template <uint32_t... I>
void register_all(std::integer_sequence<uint32_t, I...>) {
  (register_iocs_service(0x40 + I, disk_hook<0x40 + I>), ...);
}

}  // namespace

void register_disk_services() { register_all(std::make_integer_sequence<uint32_t, 16>{}); }

}  // namespace koru
