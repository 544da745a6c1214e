// The koru program with its disks as a user sets them up: floppy images from X68.CFG (a
// DIM image among them), the boot benchmark's figures, and no temporary copy left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fat_image.h"
#include "support/fixtures.h"
#include "support/run_koru.h"
#include "support/start_folder.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

TEST(DiskRunnerTest, ConfiguredImagesBootAndTheBenchmarkReportsThePrompt) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/boot-echo.xdf");
  StartFolder folder;
  fs::copy_file(rom, folder.file("iplrom.dat"));
  copy_writable(image, folder.file("boot-echo.xdf"));
  // Drive 1: a DIM image of type 0 with its first track present.
  std::vector<uint8_t> dim(256 + 8192, 0x11);
  std::fill(dim.begin(), dim.begin() + 256, 0);
  dim[1] = 1;
  folder.write("data.dim", dim);
  std::string config = "KORU option setting.\n101,0,0,0,0,0,0,0\nFD0:boot-echo.xdf\nFD1:data.dim\nFD2:gone.xdf\n";
  folder.write("X68.CFG", std::vector<uint8_t>(config.begin(), config.end()));
  fs::create_directory(folder.file("tmp"));

  KoruRun r = [&] {
    ScopedEnv tmp("TMP", folder.file("tmp"));
    return run_koru(folder.path(), {"--boot-benchmark"});
  }();

  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("boot: prompt=yes frames="), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("drive 2: gone.xdf"), std::string::npos) << "the missing image is named: " << r.err;
  EXPECT_EQ(r.err.find("data.dim"), std::string::npos) << "the DIM image was used: " << r.err;
  EXPECT_TRUE(fs::is_empty(folder.file("tmp"))) << "the DIM image's copy is removed at exit";
  EXPECT_EQ(read_file_bytes(folder.file("data.dim")), dim);
  std::vector<uint8_t> after = read_file_bytes(folder.file("boot-echo.xdf"));
  EXPECT_TRUE(FatVolume(after).read_root_file("RESULT.TXT").has_value());
}

}  // namespace
}  // namespace koru::test
