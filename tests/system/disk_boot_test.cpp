// Human68k booted by the X68000's own IPL ROM from copies of the shared disk images, as a
// user would start it: the image named on the command line, in a start folder holding
// only the ROM and the disks.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "base/paths.h"
#include "host/freetype_glyphs.h"
#include "host/screenshot.h"
#include "machine/machine_state.h"
#include "storage/boot_watch.h"
#include "storage/disk_image.h"
#include "storage/disk_service.h"
#include "support/fat_image.h"
#include "support/fixtures.h"
#include "support/hard_disk_image.h"
#include "support/machine_fixture.h"
#include "support/screen_text.h"
#include "support/start_folder.h"
#include "video/video_output.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

class DiskBootTest : public MachineTest {
 protected:
  void TearDown() override {
    stop_boot_watch();
    remove_temporary_images();
    MachineTest::TearDown();
  }

  // Copies a shared image into the start folder (writable: the fixture itself is never
  // written) and boots it as `koru NAME` would, for `frames` frames.
  void boot(const std::string& fixture_image, const std::string& name, uint64_t frames) {
    fs::copy_file(rom_, folder.file("iplrom.dat"));
    copy_writable(fixture_image, folder.file(name));
    host.rasteriser = &glyphs;
    setup_frame_buffer(true);
    register_disk_services();
    program_paths().image_name = name;
    read_config();
    ASSERT_EQ(insert_configured_images(), 0);
    start_boot_watch();
    host.stop_after_frames = frames;
    command_reset(host);
  }

  StartFolder folder;
  FreeTypeGlyphs glyphs;  // the CG ROM is built from the host's font
  std::string rom_;
};

TEST_F(DiskBootTest, BootEchoWritesItsResultFile) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/boot-echo.xdf");
  rom_ = rom;
  boot(image, "boot-echo.xdf", 400);

  for (const std::string& m : host.messages) EXPECT_EQ(m.find("MPU HALT"), std::string::npos) << m;
  EXPECT_TRUE(boot_prompt_seen()) << "the shell's prompt did not come up";
  EXPECT_TRUE(screen_has_line("A>")) << "the screen shows no prompt; " << screen_dump();
  EXPECT_TRUE(screen_has_line("BOOT-OK")) << "the second ECHO is not on the screen; " << screen_dump();
  std::vector<uint8_t> after = read_file_bytes(folder.file("boot-echo.xdf"));
  ASSERT_EQ(after.size(), fs::file_size(image));
  FatVolume volume(after);
  ASSERT_TRUE(volume.valid());
  std::optional<std::string> result = volume.read_root_file("RESULT.TXT");
  ASSERT_TRUE(result.has_value()) << "AUTOEXEC.BAT did not write RESULT.TXT";
  EXPECT_EQ(result->substr(0, result->find_first_of("\r\n")), "BOOT-OK");
  // The files that were there before are untouched.
  std::vector<uint8_t> before = read_file_bytes(image);
  EXPECT_EQ(FatVolume(before).read_root_file("AUTOEXEC.BAT"), volume.read_root_file("AUTOEXEC.BAT"));
  EXPECT_EQ(FatVolume(before).read_root_file("COMMAND.X"), volume.read_root_file("COMMAND.X"));
}

TEST_F(DiskBootTest, Human302BootsWithItsConfigurationToThePrompt) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/human302.xdf");
  rom_ = rom;
  // Every driver of its CONFIG.SYS loads first: the prompt comes after about 450 frames.
  boot(image, "human302.xdf", 700);

  for (const std::string& m : host.messages) EXPECT_EQ(m.find("MPU HALT"), std::string::npos) << m;
  EXPECT_TRUE(boot_prompt_seen()) << "the shell's prompt did not come up";
  EXPECT_TRUE(screen_has_line("A>")) << "the screen shows no prompt; " << screen_dump();
  EXPECT_TRUE(screen_has_line("Command version 3.00")) << screen_dump();
  std::vector<uint8_t> after = read_file_bytes(folder.file("human302.xdf"));
  FatVolume volume(after);
  ASSERT_TRUE(volume.valid());
  EXPECT_TRUE(volume.read_root_file("CONFIG.SYS").has_value());
}

// The same disk as a DIM image: the system boots from its raw copy, writes RESULT.TXT
// there, and the DIM file is never written.
TEST_F(DiskBootTest, BootsFromADimImageWithoutWritingIt) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/boot-echo.xdf");
  std::vector<uint8_t> raw = read_file_bytes(image);
  ASSERT_EQ(raw.size(), 154u * 8192);
  std::vector<uint8_t> dim(256, 0);
  for (int t = 0; t < 154; ++t) dim[1 + t] = 1;
  dim.insert(dim.end(), raw.begin(), raw.end());
  folder.write("boot-echo.dim", dim);
  rom_ = rom;
  boot(folder.file("boot-echo.dim"), "echo.dim", 400);

  EXPECT_TRUE(boot_prompt_seen());
  EXPECT_EQ(read_file_bytes(folder.file("echo.dim")), dim);
  const FloppyDrive& d = machine.floppy[0];
  ASSERT_EQ(d.media_type, 0x80);
  std::vector<uint8_t> copy = read_file_bytes(d.image_path.str());
  std::optional<std::string> result = FatVolume(copy).read_root_file("RESULT.TXT");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->substr(0, 7), "BOOT-OK");
}

// The shared human302.xdf holds its text files with CR LF line ends, as a real system
// disk does: Human68k reads every line of CONFIG.SYS and loads each driver it names.
TEST_F(DiskBootTest, Human302LoadsEveryDriverOfItsConfiguration) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/human302.xdf");
  std::vector<uint8_t> disk = read_file_bytes(image);
  for (const char* name : {"CONFIG.SYS", "AUTOEXEC.BAT"}) {
    std::optional<std::string> text = FatVolume(disk).read_root_file(name);
    ASSERT_TRUE(text.has_value()) << name;
    EXPECT_NE(text->find("\r\n"), std::string::npos) << name << " has no CR LF line ends";
  }
  rom_ = rom;
  boot(image, "human302.xdf", 1200);

  EXPECT_TRUE(boot_prompt_seen()) << "the shell's prompt did not come up";
  for (const char* line : {"RS-232C DRIVER for X68000 version 2.02", "X68k FD driver extention version 1.00",
                           "Console/Graphic IOCS Version 1.50", "Command version 3.00"}) {
    EXPECT_TRUE(screen_line_starts_with(line)) << line << "\n" << screen_dump();
  }
}

// A hard-disk image built here from the shared Human68k files (see hard_disk_image.h),
// booted with no floppy in the drives: the ROM starts the unit's boot program, Human68k
// mounts the partition as its boot drive and runs AUTOEXEC.BAT from it.
TEST_F(DiskBootTest, HumanBootsFromAHardDiskImage) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(human, "human68k/HUMAN.SYS");
  KORU_FIXTURE(command, "human68k/COMMAND.X");
  std::vector<uint8_t> ipl = read_file_bytes(std::string(KORU_M68K_DIR) + "/hd_ipl.bin");
  ASSERT_GE(ipl.size(), 12u);
  std::string autoexec = "ECHO HD-OK>RESULT.TXT\r\n";
  std::vector<HdFile> files = {{"HUMAN.SYS", read_file_bytes(human)},
                               {"COMMAND.X", read_file_bytes(command)},
                               {"AUTOEXEC.BAT", std::vector<uint8_t>(autoexec.begin(), autoexec.end())}};
  HardDiskImage disk = build_hard_disk(ipl, files);
  // The boot program reads HUMAN.SYS from here, in whole records.
  put32be(disk.bytes, 4, disk.first_record[0]);
  put32be(disk.bytes, 8, static_cast<uint32_t>((files[0].data.size() + 255) / 256 * 256));
  folder.write("hd0.hdf", disk.bytes);
  std::vector<uint8_t> before = disk.bytes;

  fs::copy_file(rom, folder.file("iplrom.dat"));
  host.rasteriser = &glyphs;
  setup_frame_buffer(true);
  register_disk_services();
  read_config();
  ASSERT_EQ(insert_configured_images(), 0);
  start_boot_watch();
  host.stop_after_frames = 1500;
  command_reset(host);

  for (const std::string& m : host.messages) EXPECT_EQ(m.find("MPU HALT"), std::string::npos) << m;
  EXPECT_TRUE(boot_prompt_seen()) << "the shell's prompt did not come up";
  EXPECT_TRUE(screen_has_line("Command version 3.00")) << screen_dump();
  std::vector<uint8_t> after = read_file_bytes(folder.file("hd0.hdf"));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 33 * 256, after.begin())) << "the boot records are kept";
  FatVolume volume(after, disk.partition_record * kHdRecord);
  ASSERT_TRUE(volume.valid());
  std::optional<std::string> result = volume.read_root_file("RESULT.TXT");
  ASSERT_TRUE(result.has_value()) << "AUTOEXEC.BAT did not write RESULT.TXT";
  EXPECT_EQ(result->substr(0, result->find_first_of("\r\n")), "HD-OK");
  EXPECT_EQ(volume.read_root_file("COMMAND.X"), std::string(files[1].data.begin(), files[1].data.end()));
}

}  // namespace
}  // namespace koru::test
