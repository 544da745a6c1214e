// The SRAM's bus handlers with the write guard on the boot setting, and "sram.ram" loaded
// at start-up and saved at shutdown.

#include "io/io_sram.h"

#include "base/user_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/paths.h"
#include "base/startup_log.h"
#include "cpu/memory.h"
#include "guard/virus_warn.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

// The boot device setting: 0xB0 in its high byte makes the IPL ROM boot from the SRAM
// itself, which is how programs that live in SRAM take over the machine.
constexpr uint32_t kBootSetting = kSramBase + 0x18;
constexpr uint8_t kBootFromSram = 0xB0;

// Main memory size field of the IPL ROM's settings, and the sizes "sram.ram" gave the
// machine before MEMSIZE.
constexpr uint32_t kRamSizeField = 8;
constexpr uint32_t kMinRamSize = 0x400000;
constexpr uint32_t kMaxRamSize = 0xC00000;

// The first eight bytes of an SRAM that holds the IPL ROM's settings ("Ｘ68000W").
constexpr uint8_t kSettingsMark[8] = {0x82, 0x77, 0x36, 0x38, 0x30, 0x30, 0x30, 0x57};

bool holds_settings() { return std::memcmp(host_ptr(kSramBase), kSettingsMark, sizeof kSettingsMark) == 0; }

// After a store of `bytes` at `a`: the ROM's initialisation has written the last byte of
// the memory-size field, which now takes the machine's size.
void after_store(uint32_t a, uint32_t bytes) {
  constexpr uint32_t kFieldEnd = kSramBase + kRamSizeField + 4;
  if (!machine.sram.size_pending || a >= kFieldEnd || a + bytes < kFieldEnd) return;
  machine.sram.size_pending = 0;
  store_be32(host_ptr(kSramBase + kRamSizeField), machine.ram_size);
}

SramGuard g_guard = guard_check;

bool in_sram(uint32_t a) { return a - kSramBase < kSramSize; }

// The guard is asked only when a program turns the boot setting into an SRAM boot.
bool boot_setting_write_allowed(uint32_t byte) {
  const Options& o = machine.options;
  if (!o.warnvirus || o.suppress_guard_warnings) return true;
  if (byte != kBootFromSram || ram_read8(kBootSetting) == kBootFromSram) return true;
  return g_guard(kGuardSramBoot);
}

// A word store inside the SRAM; a word beyond its end is an unassigned address.
void store_word(uint32_t a, uint32_t v) {
  if (!in_sram(a)) {
    bus_error(a, true);
    return;
  }
  ram_write16(a, v);
  machine.sram.modified = 1;
  after_store(a, 2);
}

}  // namespace

void set_sram_guard(SramGuard guard) { g_guard = guard ? guard : guard_check; }

uint32_t sram_read8(uint32_t a) { return in_sram(a) ? ram_read8(a) : bus_error(a, false); }
uint32_t sram_read16(uint32_t a) { return in_sram(a) ? ram_read16(a) : bus_error(a, false); }
// Two word cycles, so that a long read of 0xED3FFE never reaches past the SRAM.
uint32_t sram_read32(uint32_t a) {
  uint32_t hi = sram_read16(a);
  return hi << 16 | sram_read16(a + 2);
}

void sram_write8(uint32_t a, uint32_t v) {
  if (!in_sram(a) || (a == kBootSetting && !boot_setting_write_allowed(v & 0xFF))) {
    bus_error(a, true);
    return;
  }
  ram_write8(a, v);
  machine.sram.modified = 1;
  after_store(a, 1);
}

void sram_write16(uint32_t a, uint32_t v) {
  if (a == kBootSetting && !boot_setting_write_allowed((v >> 8) & 0xFF)) {
    bus_error(a, true);
    return;
  }
  store_word(a, v);
}

// Long writes are not guarded.
void sram_write32(uint32_t a, uint32_t v) {
  store_word(a, v >> 16);
  store_word(a + 2, v & 0xFFFF);
}

uint32_t load_sram(uint32_t ram_size) {
  const ProgramPaths& paths = program_paths();
  std::string path = join_path(data_folder(paths), kSramFileName);
  UserFileRead r = read_user_file(path, kSramSize);
  if (r.status == UserFileRead::kMissing) {
    path = join_path(paths.exe_folder, kSramFileName);
    r = read_user_file(path, kSramSize);
  }
  // A file that cannot be read, or is larger than an SRAM image, holds something KORU
  // does not know: the machine starts with a fresh SRAM, and the file is never replaced.
  if (r.status == UserFileRead::kFailed) {
    report_unreadable(path, "the SRAM image", r.reason);
    return ram_size;
  }
  if (r.status == UserFileRead::kMissing) return ram_size;
  if (r.size > kSramSize) {
    report_unreadable(path, "the SRAM image",
                      "it is " + std::to_string(r.size) + " bytes, larger than an SRAM image (" +
                          std::to_string(kSramSize) + " bytes)");
    return ram_size;
  }
  append_log("loading..:" + path);
  uint8_t* image = host_ptr(kSramBase);
  // A shorter file fills only its length; the rest keeps what the image held.
  std::memcpy(image, r.data.data(), r.data.size());

  // Offset 12 is the ROM boot address. One inside the SCSI ROM window (0xFCxxxx), which
  // this machine does not serve, is put back to 0x00BFFFFC in the image; the file itself
  // changes only if the program writes the SRAM.
  if (image[13] == 0xFC) {
    image[13] = 0xBF;
    image[14] = 0xFF;
    image[15] = 0xFC;
  }
  return std::clamp(load_be32(image + kRamSizeField), kMinRamSize, kMaxRamSize);
}

void sram_follow_memory_size() {
  machine.sram.size_pending = holds_settings() ? 0 : 1;
  if (machine.sram.size_pending) return;
  uint8_t* field = host_ptr(kSramBase + kRamSizeField);
  uint32_t said = load_be32(field);
  if (said == machine.ram_size) return;
  append_log("SRAM: memory size " + std::to_string(said >> 10) + " KB becomes the machine's " +
             std::to_string(machine.ram_size >> 20) + " MB (MEMSIZE)");
  store_be32(field, machine.ram_size);
  machine.sram.modified = 1;
}

void save_sram() {
  if (!machine.sram.modified) return;
  // A failed or interrupted write never leaves a damaged "sram.ram"; a failure is
  // reported, the old file stays and this run's changes are lost.
  const std::string path = join_path(data_folder(program_paths()), kSramFileName);
  save_user_file(path, std::string_view(reinterpret_cast<const char*>(host_ptr(kSramBase)), kSramSize),
                 {"the SRAM image", "", kSramSize});
}

}  // namespace koru
