// The text of the -c switch typed into Human68k once it is up, through the host-served
// keyboard (KEY 0) and through the hardware keyboard and the ROM's own handler (KEY 1):
// the commands run, write their file to the disk and show on the screen.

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
#include "support/fat_image.h"
#include "support/fixtures.h"
#include "support/machine_fixture.h"
#include "support/run_koru.h"
#include "support/screen_text.h"
#include "support/start_folder.h"
#include "video/video_output.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

class TypeAheadTest : public MachineTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    set_type_ahead("");
    remove_temporary_images();
    MachineTest::TearDown();
  }

  // Boots a copy of the shared boot floppy as `koru boot-echo.xdf -c TEXT` would.
  void boot(const std::string& rom, const std::string& image, const std::string& text, uint64_t frames) {
    fs::copy_file(rom, folder.file("iplrom.dat"));
    copy_writable(image, folder.file("boot-echo.xdf"));
    host.rasteriser = &glyphs;
    setup_frame_buffer(true);
    register_disk_services();
    program_paths().image_name = "boot-echo.xdf";
    read_config();
    machine.options.key = GetParam();
    apply_settings();
    ASSERT_EQ(insert_configured_images(), 0);
    set_type_ahead(text);
    host.stop_after_frames = frames;
    command_reset(host);
  }

  StartFolder folder;
  FreeTypeGlyphs glyphs;
};

TEST_P(TypeAheadTest, TypedCommandsRunAtThePrompt) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/boot-echo.xdf");
  boot(rom, image, "echo typed>a:\\typed.txt;dir;", 600);

  EXPECT_TRUE(type_ahead_text().empty()) << "left untyped: " << type_ahead_text();
  std::vector<uint8_t> after = read_file_bytes(folder.file("boot-echo.xdf"));
  FatVolume volume(after);  // keeps a reference to the bytes
  ASSERT_TRUE(volume.valid());
  // Human68k keeps the name as typed, in lower case.
  std::optional<std::string> typed = volume.read_root_file("typed.txt");
  ASSERT_TRUE(typed.has_value()) << "the typed ECHO wrote no file";
  EXPECT_EQ(typed->substr(0, typed->find_first_of("\r\n")), "typed");
  EXPECT_TRUE(screen_has_line("A>echo typed>a:\\typed.txt")) << screen_dump();
  EXPECT_TRUE(screen_line_starts_with("typed              txt")) << "the typed DIR shows no listing; " << screen_dump();
}

INSTANTIATE_TEST_SUITE_P(KeyOffAndOn, TypeAheadTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return p.param ? "HardwareKeyboard" : "HostKeyboard";
                         });

// The whole program, as a user starts it: the image and the text on its command line; the
// screenshot of the run's end shows the listing (kept in the folder while the test runs).
TEST(TypeAheadProgramTest, CommandLineTextIsTypedIntoTheBootedSystem) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/boot-echo.xdf");
  StartFolder folder;
  fs::copy_file(rom, folder.file("iplrom.dat"));
  copy_writable(image, folder.file("boot-echo.xdf"));
  KoruRun r = run_koru(folder.path(), {"--headless", "--frames", "600", "--screenshot", "end.png", "boot-echo.xdf",
                                       "-c", "echo typed>a:\\typed.txt;dir;"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> after = read_file_bytes(folder.file("boot-echo.xdf"));
  FatVolume volume(after);
  std::optional<std::string> typed = volume.read_root_file("typed.txt");
  ASSERT_TRUE(typed.has_value()) << "the typed ECHO wrote no file";
  EXPECT_EQ(typed->substr(0, typed->find_first_of("\r\n")), "typed");
  EXPECT_GT(fs::file_size(folder.file("end.png")), 0u);
}

}  // namespace
}  // namespace koru::test
