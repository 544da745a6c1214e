// Human68k booted from a copy of the shared floppy runs a program of ours that loads its
// sprite patterns from a file straight into the sprite controller's pattern memory, as
// games do, and then shows them: from the floppy, and from a host folder as drive C:.
// The screen must show every sprite in the patterns of the file.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "base/paths.h"
#include "host/freetype_glyphs.h"
#include "io/io_key.h"
#include "machine/machine_state.h"
#include "storage/disk_image.h"
#include "storage/disk_service.h"
#include "storage/host_drive.h"
#include "support/fixtures.h"
#include "support/machine_fixture.h"
#include "support/run_koru.h"
#include "support/start_folder.h"
#include "support/temp_folder.h"
#include "video/io_spr.h"
#include "video/video_output.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

// The file: 8 x 8 pattern n filled with colour 1 + n % 15, for the 256 patterns that make
// the program's 16 x 16 patterns 0-63.
std::vector<uint8_t> pattern_file() {
  std::vector<uint8_t> bytes;
  for (uint32_t n = 0; n < 256; ++n) {
    uint8_t c = static_cast<uint8_t>(1 + n % 15);
    bytes.insert(bytes.end(), 32, static_cast<uint8_t>(c << 4 | c));
  }
  return bytes;
}

class SpritePatternFileTest : public MachineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    set_type_ahead("");
    set_command_line_host_folders({});
    remove_temporary_images();
    MachineTest::TearDown();
  }

  void put(const std::string& image, const std::string& file) {
    KoruRun r = run_koru_disk(folder.path(), {"put", image, file});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  StartFolder folder;
  FreeTypeGlyphs glyphs;
};

TEST_P(SpritePatternFileTest, SpritesShowThePatternsOfTheFile) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/human302.xdf");
  const bool host_drive = GetParam();
  fs::copy_file(rom, folder.file("iplrom.dat"));
  copy_writable(image, folder.file("boot.xdf"));
  // Human68k reads CONFIG.SYS lines ended by CR LF.
  write_file(folder.file("CONFIG.SYS"),
             "FILES     = 30\r\nBUFFERS   = 20 1024\r\nLASTDRIVE = Z:\r\nDEVICE    = \\KORUDRV.SYS\r\n");
  put("boot.xdf", fs::path(KORU_DISK_BINARY).parent_path() / "KORUDRV.SYS");
  put("boot.xdf", folder.file("CONFIG.SYS"));
  fs::create_directories(folder.file("host"));
  std::string where = host_drive ? folder.file("host") : folder.path();
  fs::copy_file(std::string(KORU_M68K_DIR) + "/pcg_file.bin", where + "/PCGFILE.R");
  std::vector<uint8_t> patterns = pattern_file();
  folder.write(host_drive ? "host/PCG.DAT" : "PCG.DAT", patterns);
  if (!host_drive) {
    put("boot.xdf", folder.file("PCGFILE.R"));
    put("boot.xdf", folder.file("PCG.DAT"));
  }

  host.rasteriser = &glyphs;
  setup_frame_buffer(true);
  register_disk_services();
  program_paths().image_name = "boot.xdf";
  set_command_line_host_folders({folder.file("host")});
  read_config();
  ASSERT_EQ(insert_configured_images(), 0);
  set_type_ahead(host_drive ? "c:pcgfile c:pcg.dat;" : "pcgfile a:pcg.dat;");
  host.stop_after_frames = 1200;
  command_reset(host);
  draw_frame_composition();

  // The whole file reached the pattern memory.
  for (uint32_t w = 0; w < patterns.size() / 2; ++w) {
    ASSERT_EQ(machine.sprite.mem[kPcgWord + w], patterns[2 * w] << 8 | patterns[2 * w + 1]) << "word " << w;
  }
  // Sprite k at (32 + 48 (k % 8), 80 + 48 (k / 8)) shows 16 x 16 pattern k: its 8 x 8
  // parts 4k (top left), 4k + 1 (bottom left), 4k + 2 (top right), 4k + 3 (bottom right)
  // in palette block 1.
  ASSERT_EQ(video_output().width, 512);
  for (uint32_t k = 0; k < 64; ++k) {
    for (uint32_t part = 0; part < 4; ++part) {
      int32_t x = static_cast<int32_t>(32 + 48 * (k % 8) + (part >= 2 ? 8 : 0) + 4);
      int32_t y = static_cast<int32_t>(80 + 48 * (k / 8) + (part & 1 ? 8 : 0) + 4);
      uint32_t colour = 1 + (4 * k + part) % 15;
      ASSERT_EQ(picture_row(video_output(), y)[x], machine.video.host_palette[256 + 16 + colour])
          << "sprite " << k << " part " << part;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FromTheFloppyAndTheHostDrive, SpritePatternFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "HostDrive" : "Floppy"; });

}  // namespace
}  // namespace koru::test
