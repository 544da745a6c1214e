// koru run: small X programs of ours (built with the cross binutils) run from a host
// folder as host commands on the shared Human68k floppy: their console output through
// each kind of DOS call on stdout, stdin typed into their keyboard, their exit codes, and
// the statuses of a run that went wrong.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/fat_image.h"
#include "support/fixtures.h"
#include "support/hard_disk_image.h"
#include "support/run_koru.h"
#include "support/start_folder.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

class KoruRunTest : public ::testing::Test {
 protected:
  // The start folder holds the IPL ROM and a TMPDIR of its own; the programs are in
  // prog/, a folder of their own below it.
  bool prepare() {
    rom_ = fixtures_folder() + "/roms/iplrom.dat";
    system_ = fixtures_folder() + "/disks/human302.xdf";
    if (!fs::exists(rom_) || !fs::exists(system_)) return false;
    fs::copy_file(rom_, folder_.file("iplrom.dat"));
    fs::create_directory(folder_.file("prog"));
    fs::create_directory(folder_.file("tmp"));
    for (const char* name : {"OUTPUT.X", "INPUT.X", "LOOP.X", "COUNT.X"}) {
      fs::copy_file(std::string(KORU_M68K_DIR) + "/x/" + name, folder_.file(std::string("prog/") + name));
    }
    setenv("TMPDIR", folder_.file("tmp").c_str(), 1);
    return true;
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  KoruRun run(const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<std::string> all{"run"};
    all.insert(all.end(), args.begin(), args.end());
    KoruRunOptions o;
    o.input = input;
    return run_koru(folder_.path(), all, o);
  }

  StartFolder folder_;
  std::string rom_, system_;
};

#define KORU_RUN_FIXTURES()                                                            \
  if (!prepare()) {                                                                    \
    if (fixtures_required()) FAIL() << "missing the IPL ROM or the shared floppy";     \
    GTEST_SKIP() << "the IPL ROM or disks/human302.xdf not found (set KORU_FIXTURES)"; \
  }

TEST_F(KoruRunTest, TheProgramsConsoleOutputGoesToStdoutAndItsExitCodeIsTheStatus) {
  KORU_RUN_FIXTURES();
  KoruRun r = run({"--system", system_, "--timeout", "20", "prog/OUTPUT.X", "7", "A", "b c"});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(r.out,
            "print\nputchar\nfputs\nfputc\nwrite\nconctrl\ninpout\n"
            "漢字テスト\n[7 A \"b c\"]\n");

  // Nothing of the user's is written: no settings, no SRAM, the system image as it was;
  // the system's copy is gone from the temporary folder.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(folder_.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"cgrom.tmp", "iplrom.dat", "prog", "tmp"}));
  EXPECT_TRUE(fs::is_empty(folder_.file("tmp")));
}

TEST_F(KoruRunTest, StdinIsTypedIntoTheKeyboardAndTheSystemComesFromTheSettings) {
  KORU_RUN_FIXTURES();
  std::string config = "KORU option setting.\n101,0,0,0,0,0,0,0\nSYSTEM:" + system_ + "\n";
  folder_.write("X68.CFG", std::vector<uint8_t>(config.begin(), config.end()));
  KoruRun r = run({"prog/INPUT.X"}, "hello world\nsecond ｶﾅ 漢字\n");
  EXPECT_EQ(r.status, 11) << "the length of the first line: " << r.err;
  EXPECT_NE(r.out.find("got <hello world>\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("got <second ｶﾅ 漢字>\n"), std::string::npos) << r.out;
  // The end of stdin is typed as CTRL-Z and RETURN, the end of a text for Human68k's
  // programs: a program reading with _READ gets each line with CR LF, then CTRL-Z.
  KoruRun count = run({"prog/COUNT.X"}, "abc\nde\n");
  EXPECT_EQ(count.status, 9) << count.err;
  EXPECT_EQ(count.out, "abc\nde\n");
  std::vector<uint8_t> after = read_file_bytes(folder_.file("X68.CFG"));
  EXPECT_EQ(std::string(after.begin(), after.end()), config) << "the settings are left as they were";
}

TEST_F(KoruRunTest, TheSystemBootsFromAHardDiskImageToo) {
  KORU_RUN_FIXTURES();
  KORU_FIXTURE(human, "human68k/HUMAN.SYS");
  KORU_FIXTURE(command, "human68k/COMMAND.X");
  // A hard disk of the shared HUMAN.SYS and COMMAND.X, without CONFIG.SYS or AUTOEXEC.BAT.
  std::vector<uint8_t> ipl = read_file_bytes(std::string(KORU_M68K_DIR) + "/hd_ipl.bin");
  std::vector<HdFile> files = {{"HUMAN.SYS", read_file_bytes(human)}, {"COMMAND.X", read_file_bytes(command)}};
  HardDiskImage disk = build_hard_disk(ipl, files);
  put32be(disk.bytes, 4, disk.first_record[0]);
  put32be(disk.bytes, 8, static_cast<uint32_t>((files[0].data.size() + 255) / 256 * 256));
  folder_.write("system.hdf", disk.bytes);

  KoruRun r = run({"--system", "system.hdf", "prog/OUTPUT.X", "3"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.out.find("conctrl\ninpout\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file_bytes(folder_.file("system.hdf")), disk.bytes);
}

TEST_F(KoruRunTest, ARunThatGoesWrongEndsWithItsOwnStatusAndAMessage) {
  KORU_RUN_FIXTURES();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"--system", system_, "--timeout", "1", "prog/LOOP.X"}, 124, "ran past the time limit of 1 seconds"},
      {{"--system", system_, "prog/NOPE.X"}, 127, "prog/NOPE.X: no such program"},
      {{"prog/OUTPUT.X"}, 125, "SYSTEM:"},
      {{"--system", folder_.file("prog/OUTPUT.X"), "prog/OUTPUT.X"}, 125, "holds no Human68k volume"},
      {{"--system", system_, "--timeout", "x", "prog/OUTPUT.X"}, 125, "--timeout needs a number of seconds"},
      {{"--system", system_}, 125, "name the program to run"},
  };
  // Without the IPL ROM the machine does not start.
  fs::rename(folder_.file("iplrom.dat"), folder_.file("prog/iplrom.dat"));
  KoruRun no_rom = run({"--system", system_, "prog/OUTPUT.X"});
  EXPECT_EQ(no_rom.status, 125);
  EXPECT_NE(no_rom.err.find("IPL ROM (iplrom.dat)"), std::string::npos) << no_rom.err;
  fs::rename(folder_.file("prog/iplrom.dat"), folder_.file("iplrom.dat"));
  for (const Case& c : cases) {
    KoruRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(folder_.file("tmp"))) << c.message;
  }
}

}  // namespace
}  // namespace koru::test
