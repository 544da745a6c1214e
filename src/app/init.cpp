// Machine start-up (ROM images, SRAM, main memory, the memory map, the first frame), the
// IPL ROM access map "access.dat", shutdown and the machine reset.

#include "app/init.h"

#include <cassert>
#include <cstring>
#include <filesystem>

#include "app/cgrom.h"
#include "app/load_cfg.h"
#include "base/paths.h"
#include "base/startup_log.h"
#include "base/user_file.h"
#include "cpu/mc68_exe.h"
#include "cpu/memory.h"
#include "io/io_area.h"
#include "io/io_dma.h"
#include "io/io_key.h"
#include "io/io_midi.h"
#include "io/io_mouse.h"
#include "io/io_rtc.h"
#include "io/io_scc.h"
#include "io/io_sram.h"
#include "io/key_conf.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"
#include "platform/front_end.h"
#include "platform/host.h"
#include "sound/io_fm.h"
#include "storage/host_drive.h"
#include "storage/io_fd.h"
#include "video/video.h"

namespace koru {
namespace {

constexpr int kMaxResetSteps = 4;
void (*g_reset_steps[kMaxResetSteps])() = {};
int g_reset_step_count = 0;

constexpr uint32_t kDefaultRamSize = 0x400000;
constexpr const char* kAccessMapName = "access.dat";

// Reads the first of `names` that holds a whole image, trying every name in the start
// folder before the executable folder. A file that cannot be read or has another size is
// no image of this ROM: it is reported, and the next name is tried.
bool load_rom(std::initializer_list<const char*> names, uint32_t address, uint32_t size, const char* what) {
  const ProgramPaths& paths = program_paths();
  for (const std::string& folder : search_folders(paths)) {
    for (const char* name : names) {
      std::string path = join_path(folder, name);
      UserFileRead r = read_user_file(path, size);
      if (r.status == UserFileRead::kMissing) continue;
      if (r.status == UserFileRead::kFailed) {
        report_file_problem("cannot read " + std::string(what) + " " + path + ": " + r.reason + ".");
        continue;
      }
      if (r.size != size) {
        report_file_problem(path + " is " + std::to_string(r.size) + " bytes: " + what + " must be " +
                            std::to_string(size) + " bytes. It is not used.");
        continue;
      }
      append_log("loading..:" + path);
      std::memcpy(machine.ram + address, r.data.data(), size);
      return true;
    }
  }
  return false;
}

void failure(const char* text, const char* caption) {
  host_dialogs().message_box(text, caption, MessageIcon::kInformation);
}

// A missing ROM image: the message names the folders searched, and the user may choose
// the file, which is copied into KORU's data folder under `name` and loaded from there.
bool offer_rom(const char* text, const char* caption, const char* name, uint32_t address, uint32_t size) {
  const ProgramPaths& paths = program_paths();
  std::vector<std::string> folders = search_folders(paths);
  std::string chosen = host_dialogs().offer_missing_file(text, caption, folders);
  if (chosen.empty()) return false;
  UserFileRead r = read_user_file(chosen, size);
  if (r.status != UserFileRead::kRead || r.size != size) {
    report_file_problem(chosen + (r.status == UserFileRead::kRead ? " is " + std::to_string(r.size) + " bytes, not " +
                                                                        std::to_string(size) + ": it is not used."
                                                                  : ": " + r.reason + "."));
    return false;
  }
  std::string copy = join_path(data_folder(paths), name);
  std::error_code ec;
  if (std::filesystem::weakly_canonical(chosen, ec) != std::filesystem::weakly_canonical(copy, ec)) {
    std::filesystem::copy_file(chosen, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) report_file_problem("cannot copy " + chosen + " to " + copy + ": " + ec.message() + ".");
  }
  append_log("loading..:" + chosen);
  std::memcpy(machine.ram + address, r.data.data(), size);
  return true;
}

constexpr OwnedFile kAccessMapFile{"the IPL ROM access map", "", sizeof MachineState::rom_access_map};

// In the current directory, named in full in the messages.
std::string access_map_path() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(join_path(data_folder(program_paths()), kAccessMapName), ec);
  return ec ? std::string(kAccessMapName) : p.string();
}

// A map longer than the ROM is no map KORU wrote: it is not read, and not replaced.
void load_access_map() {
  const std::string path = access_map_path();
  UserFileRead r = read_user_file(path, kAccessMapFile.max_size);
  if (r.status == UserFileRead::kFailed) {
    report_unreadable(path, kAccessMapFile.what, r.reason);
  } else if (r.status == UserFileRead::kRead && r.size > kAccessMapFile.max_size) {
    report_unreadable(path, kAccessMapFile.what,
                      "it is " + std::to_string(r.size) + " bytes, larger than the map (" +
                          std::to_string(kAccessMapFile.max_size) + " bytes)");
  } else if (r.status == UserFileRead::kRead) {
    std::memcpy(machine.rom_access_map, r.data.data(), r.data.size());
  }
}

void save_access_map() {
  save_user_file(access_map_path(),
                 std::string_view(reinterpret_cast<const char*>(machine.rom_access_map), sizeof machine.rom_access_map),
                 kAccessMapFile);
}

}  // namespace

int machine_startup() {
  advance();
  std::memset(machine.rom_access_map, 0, sizeof machine.rom_access_map);

  // The host image of the address space holds main memory, VRAM, SRAM and the ROM images
  // at their own addresses. A new start-up begins from a clear image; the SRAM image lives
  // on until "sram.ram" is read again.
  uint8_t* image = address_space_image();
  if (!image) {
    failure("メモリの確保が出来ません！\n", "KORU initialize 3");
    return -1;
  }
  static uint8_t sram_copy[kSramSize];
  if (machine.ram) std::memcpy(sram_copy, machine.ram + kSramBase, kSramSize);
  clear_address_space();
  machine.ram = image;
  std::memcpy(machine.ram + kSramBase, sram_copy, kSramSize);

  if (!load_rom({"iplrom.dat", "iplrom30.dat", "iplromxvi.dat", "boot.rom"}, kIplRomBase, kIplRomSize,
                "an IPL ROM image") &&
      !offer_rom("iplrom.dat または boot.rom が見つかりません\nドキュメントを参照してください\n", "KORU initialize 1",
                 "iplrom.dat", kIplRomBase, kIplRomSize)) {
    return -1;
  }
  if (!load_rom({"cgrom.dat", "cg.rom"}, kCgRomAddress, kCgRomSize, "a CG ROM image") && !load_cg_rom_fallback()) {
    failure("cgrom.dat または cg.rom が見つかりません\n", "KORU initialize 2");
    return -1;
  }
  apply_user_font();

  // MEMSIZE says how much main memory the machine has; a settings file from before that
  // setting keeps what "sram.ram" gave the machine then (4-12 MB). The SRAM's memory-size
  // field follows the machine, which is what the IPL ROM and Human68k go by.
  uint32_t sram_size = load_sram(kDefaultRamSize);
  if (machine.options.memsize == 0) machine.options.memsize = static_cast<int32_t>(sram_size >> 20);
  machine.ram_size = main_memory_bytes(machine.options);
  sram_follow_memory_size();
  load_access_map();

  forget_contrast();  // the colour table is rebuilt for the contrast the machine starts with
  install_io_map();
  midi_clear();
  mouse_set_work_area(kMouseWorkArea);
  reset_keyboard();
  machine_reset();
  front_end().panel_refresh_countdown = 0;
  machine.service_requests = service_bit(kServiceFrameStart);  // the first slice begins with a frame start
  run_flags_clear(kRunRtcPoll);
  return 0;
}

void machine_shutdown() {
  reset_host_drive();
  midi_close();
  fm_shutdown();
  write_config();
  save_sram();
  save_access_map();
  host_clock().sleep_ms(250);
}

bool reload_rom_images() {
  if (!machine.ram) return false;
  bool ipl = load_rom({"iplrom.dat", "iplrom30.dat", "iplromxvi.dat", "boot.rom"}, kIplRomBase, kIplRomSize,
                      "an IPL ROM image");
  bool cg = load_rom({"cgrom.dat", "cg.rom"}, kCgRomAddress, kCgRomSize, "a CG ROM image") || load_cg_rom_fallback();
  apply_user_font();
  return ipl && cg;
}

void machine_reset() {
  advance();  // the cycles already run still count for the devices' timing
  // A frame start not yet served (a machine held at its first instruction, as the
  // debugger holds it until "g") is what first arms the vsync slot: dropped, no frame
  // would ever end and the loop would run the CPU for ever.
  uint32_t first_frame = machine.service_requests & service_bit(kServiceFrameStart);
  cpu_reset();
  machine.service_requests = first_frame;
  run_flags_clear(kRunService);
  reset_slots();
  rtc_reset();
  scc_reset();
  dma_reset();
  fm_reset();
  fdc_reset();
  reset_host_drive();
  load_key_map();
  for (int i = 0; i < g_reset_step_count; ++i) g_reset_steps[i]();
}

void add_reset_step(void (*step)()) {
  for (int i = 0; i < g_reset_step_count; ++i) {
    if (g_reset_steps[i] == step) return;
  }
  assert(g_reset_step_count < kMaxResetSteps && "more reset steps than room");
  g_reset_steps[g_reset_step_count++] = step;
}

}  // namespace koru
