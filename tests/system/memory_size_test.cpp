// Main memory's size through the IPL ROM and Human68k: what MEMSIZE maps is what the
// SRAM says and what the system takes as its memory, from a first start without
// "sram.ram" on.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "base/paths.h"
#include "cpu/memory.h"
#include "host/freetype_glyphs.h"
#include "io/io_sram.h"
#include "machine/machine_state.h"
#include "storage/boot_watch.h"
#include "storage/disk_image.h"
#include "storage/disk_service.h"
#include "support/fat_image.h"
#include "support/fixtures.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"
#include "support/temp_folder.h"
#include "video/video_output.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

// The IPL ROM's work area: the end of main memory, which Human68k allocates up to.
constexpr uint32_t kMemoryEnd = 0x1C00;

class MemorySizeTest : public MachineTest {
 protected:
  void TearDown() override {
    stop_boot_watch();
    remove_temporary_images();
    MachineTest::TearDown();
  }

  // A run of `koru boot-echo.xdf` with `config` as its X68.CFG (none when empty).
  void boot(const std::string& config, uint64_t frames) {
    if (!config.empty()) write_file(folder.file("X68.CFG"), config);
    host.rasteriser = &glyphs;
    setup_frame_buffer(true);
    register_disk_services();
    program_paths().image_name = "boot-echo.xdf";
    construct_machine();
    register_keyboard_services();
    read_config();
    ASSERT_EQ(insert_configured_images(), 0);
    start_boot_watch();
    host.frames = 0;
    host.stop_after_frames = frames;
    command_reset(host);
  }

  uint32_t sram_file_field() const {
    std::vector<uint8_t> sram = read_file_bytes(folder.file(kSramFileName));
    return sram.size() >= 12 ? load_be32(sram.data() + 8) : 0;
  }

  StartFolder folder;
  FreeTypeGlyphs glyphs;
};

TEST_F(MemorySizeTest, TheSystemGetsTheMemoryTheMachineHas) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/boot-echo.xdf");
  fs::copy_file(rom, folder.file("iplrom.dat"));
  copy_writable(image, folder.file("boot-echo.xdf"));
  const std::string head = "KORU option setting.\n101,0,0,0,0,0,0,0\n";

  // A first start: the ROM writes its default SRAM settings (1 MB), the machine's 4 MB
  // replace them.
  boot("", 400);
  EXPECT_TRUE(boot_prompt_seen());
  EXPECT_EQ(machine.options.memsize, 4);
  EXPECT_EQ(machine.ram_size, 0x400000u);
  EXPECT_EQ(load_be32(machine.ram + kSramBase + 8), 0x400000u);
  EXPECT_EQ(load_be32(machine.ram + kMemoryEnd), 0x400000u) << "the system's memory end";
  EXPECT_EQ(sram_file_field(), 0x400000u);

  // 12 MB over that SRAM: its field is written over.
  boot(head + "MEMSIZE:12\n", 400);
  EXPECT_TRUE(boot_prompt_seen());
  EXPECT_EQ(machine.ram_size, 0xC00000u);
  EXPECT_EQ(load_be32(machine.ram + kMemoryEnd), 0xC00000u);
  EXPECT_EQ(sram_file_field(), 0xC00000u);

  // A settings file from before MEMSIZE keeps what the SRAM gave the machine then.
  boot(head + "SPEED:2\n", 1);
  EXPECT_EQ(machine.options.memsize, 12);
  EXPECT_EQ(machine.ram_size, 0xC00000u);
}

}  // namespace
}  // namespace koru::test
