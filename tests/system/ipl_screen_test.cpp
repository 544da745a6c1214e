// The IPL ROM's own screen with no boot device, composed as the window would show it and
// compared with a reviewed picture by its hash. On a mismatch the picture is kept as a
// PNG for whoever looks at the failure.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "host/freetype_glyphs.h"
#include "host/screenshot.h"
#include "machine/machine_state.h"
#include "storage/disk_service.h"
#include "support/fixtures.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"
#include "video/video.h"
#include "video/video_output.h"

namespace koru::test {
namespace {

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

class IplScreenTest : public MachineTest {
 protected:
  StartFolder folder;
};

// "ディスクから起動できません。正しいディスクをセットしてください。" in a light box with the
// disk icon, centred on a black 768 x 512 screen; its glyphs come from the CG ROM built
// from the host font (IPA Gothic on Debian).
constexpr uint64_t kIplScreenHash = 0x0a419f149b206a44;

TEST_F(IplScreenTest, NoBootDeviceScreen) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  std::filesystem::copy_file(rom, folder.file("iplrom.dat"));
  FreeTypeGlyphs glyphs;
  host.rasteriser = &glyphs;
  register_disk_services();  // as at program load: the ROM's disk calls find no drive ready
  read_config();
  setup_frame_buffer(true);
  host.stop_after_frames = 300;
  command_reset(host);

  machine.video.full_countdown = 1;
  draw_frame_composition();
  const VideoOutput& out = video_output();
  EXPECT_EQ(out.width, 768);
  EXPECT_EQ(out.height, 512);
  std::vector<uint8_t> rgb = screenshot_rgb(out);
  uint64_t hash = fnv1a(rgb);
  if (hash != kIplScreenHash) {
    std::string kept = (std::filesystem::temp_directory_path() / "koru-ipl-screen.png").string();
    std::string error;
    bool saved = write_screenshot(out, kept, error);
    ADD_FAILURE() << "the IPL ROM's screen differs from the reviewed picture: hash 0x" << std::hex << hash
                  << (saved ? ", picture kept in " + kept : ", and it could not be kept: " + error);
  }
}

}  // namespace
}  // namespace koru::test
