// koru given images that are no image files: a pipe, a device, a folder, a name without
// an image extension. The program never waits on one, says what it did not use, and a run
// without a window that was named an unusable image does not start.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_koru.h"
#include "support/start_folder.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

// A boot program that reads hard-disk unit 0 and floppy drive 0 through the IOCS disk
// calls, over and over: moveq #$46,d0; move.w #$8000,d1; moveq #0,d2; moveq #64,d3;
// lea $10000,a1; trap #15; moveq #$46,d0; move.w #$9000,d1; trap #15; bra to the start.
const std::vector<uint16_t> kDiskReader = {0x7046, 0x323C, 0x8000, 0x7400, 0x7640, 0x43F9, 0x0001,
                                           0x0000, 0x4E4F, 0x7046, 0x323C, 0x9000, 0x4E4F, 0x60E4};

class HostileImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> rom = StartFolder::ipl_rom(kDiskReader);
    write_file(folder / "iplrom.dat", std::string(rom.begin(), rom.end()));
    write_file(folder / "cgrom.dat", std::string(0xC0000, '\0'));
    ASSERT_EQ(::mkfifo((folder / "pipe.xdf").c_str(), 0666), 0);
    fs::create_symlink("/dev/zero", folder / "zero.xdf");
    fs::create_directory(folder / "folder.xdf");
    fs::create_directory(folder / "x.dim");
  }
  KoruRun run(std::vector<std::string> args, KoruRunOptions opts = {}) {
    args.insert(args.begin(), {"--headless", "-n"});
    opts.timeout_ms = 20000;  // a run that waits on a pipe is killed, and fails its test
    return run_koru(folder.path(), args, opts);
  }

  TempFolder folder;
};

TEST_F(HostileImageTest, ACommandLineImageThatCannotBeUsedStopsTheRunWithAMessage) {
  struct Case {
    std::string arg;
    int status;  // 1: the image cannot be used; 2: the word names no image
    std::string message;
  };
  for (const Case& c :
       {Case{"pipe.xdf", 1, "'pipe.xdf': it is no regular file"},
        Case{"zero.xdf", 1, "'zero.xdf': it is no regular file"}, Case{"folder.xdf", 1, "'folder.xdf': it is a folder"},
        Case{"missing.xdf", 1, "'missing.xdf': No such"}, Case{"x.dim", 1, "'x.dim': it is a folder"},
        Case{"disk.img", 2, "'disk.img' is neither a disk image"},
        Case{"/dev/zero", 2, "'/dev/zero' is neither a disk image"},
        Case{"x.dim/", 2, "'x.dim/' is neither a disk image"}}) {
    SCOPED_TRACE(c.arg);
    KoruRun r = run({"--frames", "5", c.arg});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("frames="), std::string::npos) << "the machine did not run";
  }
  // A usable image runs as before.
  write_file(folder / "a.dim.xdf", std::string(1261568, '\0'));
  KoruRun ok = run({"--frames", "5", "a.dim.xdf"});
  EXPECT_EQ(ok.status, 0) << ok.err;
}

// Pipes and devices as the configured floppy images and as hard-disk units: the machine
// runs its disk calls against them (no disk, no unit) and a termination signal still ends
// the run at once.
TEST_F(HostileImageTest, PipesAndDevicesAsConfiguredImagesNeitherHangNorBlockSignals) {
  ASSERT_EQ(::mkfifo((folder / "hd0.hdf").c_str(), 0666), 0);
  fs::create_symlink("/dev/zero", folder / "hd1.hdf");
  write_file(folder / "X68.CFG", "KORU option setting.\n101,0,0,0,0,0,0,0\nFD0:pipe.xdf\nFD1:zero.xdf\nEND:\n");
  KoruRun frames = run({"--frames", "30"});
  EXPECT_EQ(frames.signal, 0);
  EXPECT_EQ(frames.status, 0) << frames.err;
  EXPECT_NE(frames.err.find("pipe.xdf: it is a pipe"), std::string::npos) << frames.err;
  EXPECT_NE(frames.out.find("frames=30 "), std::string::npos) << frames.out;
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    KoruRun r = run({}, {.send_signal = sig, .signal_after_ms = 500});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("frames="), std::string::npos);
  }
}

}  // namespace
}  // namespace koru::test
