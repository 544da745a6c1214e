// The CPU's timing against the machine's own clocks, on the whole machine: the IPL ROM
// boots a hard-disk image whose boot program (m68k/timing_ipl.s) counts the MFP's timer D
// interrupts during a DBRA delay loop and finds the raster line at which a busy loop that
// starts with the display ends. Both figures follow from the chip's instruction costs;
// with the flat tables of earlier versions (CPUTIMING:1) they are others.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "cpu/mc68_ini.h"
#include "cpu/memory.h"
#include "host/freetype_glyphs.h"
#include "machine/machine_state.h"
#include "support/fat_image.h"
#include "support/fixtures.h"
#include "support/hard_disk_image.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kResult = 0x1000;

struct Figures {
  uint32_t ticks;       // timer D interrupts during the delay loop
  uint32_t lines_left;  // H-sync pulses from the busy loop's end to the display's end
  bool done;
};

class TimingRunTest : public MachineTest {
 protected:
  void TearDown() override {
    set_cpu_timing(CpuTiming::kChip);
    MachineTest::TearDown();
  }

  // Boots the timing image with CPUTIMING set to `timing` and reads the figures.
  Figures run(const std::string& rom, int timing) {
    std::vector<uint8_t> ipl = read_file_bytes(std::string(KORU_M68K_DIR) + "/timing_ipl.bin");
    HardDiskImage disk = build_hard_disk(ipl, {});
    folder.write("hd0.hdf", disk.bytes);
    fs::copy_file(rom, folder.file("iplrom.dat"), fs::copy_options::overwrite_existing);
    host.rasteriser = &glyphs;
    read_config();
    machine.options.cputiming = timing;
    apply_settings();
    host.frames = 0;
    host.stop_after_frames = 300;
    command_reset(host);
    return {load_be32(machine.ram + kResult), load_be32(machine.ram + kResult + 4),
            load_be32(machine.ram + kResult + 8) == 0x600D600D};
  }

  StartFolder folder;
  FreeTypeGlyphs glyphs;  // the CG ROM is built from the host's font
};

// 20000 DBRA passes are 200,014 cycles; each timer D interrupt (every 101 x 4 MFP clocks,
// 1010 cycles at 10 MHz) adds its acknowledge (44), ADDQ.L #1,abs.W (24) and RTE (20):
// 200,014 / (1010 - 88) = 217 interrupts. The flat tables charge no acknowledge and 8 for
// the ADDQ.L: 200,014 / (1010 - 28) = 204. The busy loop's 3000 passes of SUBQ.W (4) and a
// taken BNE.S (10) are 42,000 cycles, 131 lines of the 768 x 512 screen's 320.7 cycles;
// they end 387 H-sync pulses before the display does (the count starts at the display's
// first line as the poll sees it). The flat tables charge 8 for the BNE.S: 6000 cycles,
// 19 lines less.
TEST_F(TimingRunTest, DelayLoopAndRasterFollowTheChipsCosts) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  Figures chip = run(rom, 0);
  ASSERT_TRUE(chip.done) << "the boot program did not finish";
  EXPECT_NEAR(chip.ticks, 217, 1);
  EXPECT_NEAR(chip.lines_left, 387, 1);

  Figures flat = run(rom, 1);
  ASSERT_TRUE(flat.done);
  EXPECT_NEAR(flat.ticks, 204, 1);
  EXPECT_NEAR(flat.lines_left, chip.lines_left + 19, 1);
}

}  // namespace
}  // namespace koru::test
