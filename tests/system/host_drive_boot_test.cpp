// Human68k booted by the IPL ROM from a copy of the shared floppy, with KORUDRV.SYS put on
// it by koru-disk and loaded by a DEVICE= line: a host folder is drive C:, and commands
// typed at the prompt copy files both ways and list the drive. And a hard-disk image
// koru-disk made, used by the same system.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "support/fat_image.h"
#include "support/fixtures.h"
#include "support/run_koru.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

// The start folder of a run: the IPL ROM, and a copy of the shared floppy that loads
// KORUDRV.SYS.
void prepare_boot_floppy(const TempFolder& start, const std::string& rom, const std::string& image) {
  fs::copy_file(rom, start / "iplrom.dat");
  copy_writable(image, start / "boot.xdf");
  // Human68k reads CONFIG.SYS lines ended by CR LF.
  write_file(start / "CONFIG.SYS",
             "FILES     = 30\r\nBUFFERS   = 20 1024\r\nLASTDRIVE = Z:\r\nDEVICE    = \\KORUDRV.SYS\r\n");
  KoruRun put = run_koru_disk(start.path(), {"put", "boot.xdf", "KORUDRV.SYS"});  // the one beside koru
  ASSERT_EQ(put.status, 0) << put.err;
  ASSERT_EQ(run_koru_disk(start.path(), {"put", "boot.xdf", "CONFIG.SYS"}).status, 0);
}

TEST(HostDriveBootTest, CopiesBothWaysAndListsTheHostFolder) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/human302.xdf");
  TempFolder start;
  ASSERT_NO_FATAL_FAILURE(prepare_boot_floppy(start, rom, image));
  std::string host = start.folder("host");
  write_file(host + "/Hello.txt", "Hello from the host\r\n");
  // Read-only on the host: COPY must not replace it (KORU runs as root in CI, whom the
  // host's permissions would not stop).
  write_file(host + "/KEEP.TXT", "kept\r\n");
  ASSERT_EQ(::chmod((host + "/KEEP.TXT").c_str(), 0444), 0);

  KoruRun r = run_koru(start.path(), {"--headless", "--frames", "1500", "--host-folder", host, "--screenshot",
                                      "end.png", "boot.xdf", "-c",
                                      "copy c:hello.txt a:\\;copy a:\\autoexec.bat c:\\;copy a:\\autoexec.bat "
                                      "c:keep.txt;dir c:>c:\\list.txt;"});
  ASSERT_EQ(r.status, 0) << r.err;

  // Host to A:: the file is in the image.
  std::vector<uint8_t> after = read_file_bytes(start / "boot.xdf");
  FatVolume volume(after);
  ASSERT_TRUE(volume.valid());
  std::optional<std::string> copied = volume.read_root_file("Hello.txt");
  ASSERT_TRUE(copied.has_value()) << "no HELLO.TXT on A:";
  EXPECT_EQ(*copied, "Hello from the host\r\n");

  // A: to the host, under the name the directory entry gives: the same bytes, and COPY
  // kept the file's date.
  std::vector<uint8_t> original = read_file_bytes(image);
  std::optional<std::string> autoexec = FatVolume(original).read_root_file("AUTOEXEC.BAT");
  ASSERT_TRUE(autoexec.has_value());
  ASSERT_TRUE(file_exists(host + "/AUTOEXEC.BAT")) << "nothing copied to the host";
  EXPECT_EQ(read_file(host + "/AUTOEXEC.BAT"), *autoexec);
  struct stat st {};
  ASSERT_EQ(::stat((host + "/AUTOEXEC.BAT").c_str(), &st), 0);
  struct tm tm {};
  localtime_r(&st.st_mtime, &tm);
  EXPECT_EQ(tm.tm_year + 1900, 2026);
  EXPECT_EQ(tm.tm_mon + 1, 12);
  EXPECT_EQ(tm.tm_mday, 22);
  EXPECT_EQ(tm.tm_hour, 13);
  EXPECT_EQ(tm.tm_min, 45);
  EXPECT_EQ(read_file(host + "/KEEP.TXT"), "kept\r\n");

  // DIR of the host drive, written to the host drive itself.
  std::string list = read_file(host + "/list.txt");
  EXPECT_NE(list.find("Hello"), std::string::npos) << list;
  EXPECT_NE(list.find("AUTOEXEC"), std::string::npos) << list;
  EXPECT_NE(list.find("host"), std::string::npos) << "no volume name: " << list;
  EXPECT_GT(fs::file_size(start / "end.png"), 0u);
}

// CD into a folder of the host drive, in each of its forms, and file names relative to
// the folder it made current: from A: (CD C:\ABC, then C:T.TXT), and on C: itself (CD
// ABC, then CD's own answer; CD C:ABC, then a new file).
TEST(HostDriveBootTest, ChangesIntoHostFolders) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/human302.xdf");
  TempFolder start;
  ASSERT_NO_FATAL_FAILURE(prepare_boot_floppy(start, rom, image));
  std::string host = start.folder("host");
  fs::create_directory(host + "/ABC");
  write_file(host + "/ABC/T.TXT", "inside ABC\r\n");

  KoruRun r = run_koru(start.path(), {"--headless", "--frames", "1500", "--host-folder", host, "boot.xdf", "-c",
                                      "cd c:\\abc;copy c:t.txt c:\\r1.txt;c:;cd \\;cd abc;cd>\\r2.txt;cd \\;"
                                      "cd c:abc;echo made>made.txt;"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(file_exists(host + "/r1.txt")) << "C:T.TXT was not found in C:\\ABC";
  EXPECT_EQ(read_file(host + "/r1.txt"), "inside ABC\r\n");
  ASSERT_TRUE(file_exists(host + "/r2.txt"));
  EXPECT_EQ(read_file(host + "/r2.txt"), "C:\\abc\r\n");  // as typed: the current folder
  EXPECT_TRUE(file_exists(host + "/ABC/made.txt")) << "a new file did not land in C:\\ABC";
  EXPECT_FALSE(file_exists(host + "/made.txt"));
}

// A SASI image made by koru-disk is the hard disk of a system booted from the floppy:
// Human68k lists the file put on it and writes one that koru-disk reads back.
TEST(HostDriveBootTest, HumanUsesAHardDiskKoruDiskMade) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  KORU_FIXTURE(image, "disks/human302.xdf");
  TempFolder start;
  fs::copy_file(rom, start / "iplrom.dat");
  copy_writable(image, start / "boot.xdf");
  ASSERT_EQ(run_koru_disk(start.path(), {"new", "hd0.hdf", "--size", "10"}).status, 0);
  write_file(start / "FROMHOST.TXT", "on the hard disk\r\n");
  ASSERT_EQ(run_koru_disk(start.path(), {"put", "hd0.hdf", start / "FROMHOST.TXT"}).status, 0);

  KoruRun r = run_koru(start.path(), {"--headless", "--frames", "1500", "boot.xdf", "-c",
                                      "copy c:\\fromhost.txt c:\\again.txt;dir c:>c:\\list.txt;"});
  ASSERT_EQ(r.status, 0) << r.err;
  KoruRun again = run_koru_disk(start.path(), {"get", "hd0.hdf", "AGAIN.TXT", start / "again.txt"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_file(start / "again.txt"), "on the hard disk\r\n");
  ASSERT_EQ(run_koru_disk(start.path(), {"get", "hd0.hdf", "LIST.TXT", start / "list.txt"}).status, 0);
  EXPECT_NE(read_file(start / "list.txt").find("FROMHOST"), std::string::npos);
}

}  // namespace
}  // namespace koru::test
