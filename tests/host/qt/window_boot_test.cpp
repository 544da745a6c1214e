// The program in its real window, under a virtual X display: it boots the shared
// Human68k floppy, whose AUTOEXEC.BAT writes RESULT.TXT, runs its frames and saves the
// window's picture; a script drives it there too.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/fat_image.h"
#include "support/fixtures.h"
#include "support/temp_folder.h"
#include "virtual_display.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

// The shared Human68k floppy and the ROM in a folder of their own, unpaced at the 10 MHz
// clock, so that the boot takes seconds, not the real machine's (an image named on the
// command line brings its own configuration file), with the pixel format measured for the
// virtual display's 24 bits already.
class WindowBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    KORU_FIXTURE(rom, "roms/iplrom.dat");
    KORU_FIXTURE(image, "disks/boot-echo.xdf");
    if (const char* tool = missing_tool({"xvfb-run"})) {
      GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    }
    fs::copy_file(rom, folder / "iplrom.dat");
    copy_writable(image, folder / "boot.xdf");
    std::ofstream(folder / "boot.cfg") << "KORU option setting.\n101,0,0,0,0,0,0,0\nFRAME:0\nMINCLOCK:0\nBPPREG:24\n";
  }
  // Runs the program in its window with `args`; its output in `output`, the status as
  // std::system gives it.
  int run_in_window(const std::string& args, int display_offset, std::string& output) {
    int status = std::system(
        under_virtual_display(folder.path(), display_offset, "'" + std::string(KORU_BINARY) + "' " + args, "run.log")
            .c_str());
    std::ifstream log(folder / "run.log");
    output.assign(std::istreambuf_iterator<char>(log), {});
    return status;
  }

  TempFolder folder;
};

TEST_F(WindowBoot, BootsTheFloppyInTheWindowAndSavesItsPicture) {
  std::string output;
  int status = run_in_window("--frames 500 --screenshot window.png boot.xdf", 0, output);
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("frames=500 "), std::string::npos) << output;

  std::vector<uint8_t> disk = read_file_bytes(folder / "boot.xdf");
  FatVolume volume(disk);
  ASSERT_TRUE(volume.valid());
  std::optional<std::string> result = volume.read_root_file("RESULT.TXT");
  ASSERT_TRUE(result.has_value()) << "AUTOEXEC.BAT did not write RESULT.TXT";
  EXPECT_EQ(result->substr(0, result->find_first_of("\r\n")), "BOOT-OK");

  // The window's picture: the 768 x 512 screen, with the shell's text on it.
  QImage shot((folder / "window.png").c_str());
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(768, 512));
  int lit = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 400; ++x) lit += qGray(shot.pixel(x, y)) > 128;
  }
  EXPECT_GT(lit, 500) << "no text in the top left of the window";
}

// A script drives the machine in the window as it does headless: it waits for the prompt
// by its text, types a command, and ends the program with a status of its own.
TEST_F(WindowBoot, AScriptDrivesTheMachineInTheWindow) {
  std::ofstream(folder / "win.lua")
      << "wait_text(\"A>\", 2000)\n"
         "keyboard.type(\"ECHO IN-WINDOW>WIN.TXT\\n\")\n"
         "wait_until(function() return screen.shows(\"A>ECHO IN-WINDOW>WIN.TXT\") end, 200)\n"
         "wait(60)\n"
         "stop(9)\n";
  std::string output;
  int status = run_in_window("--frames 3000 --script win.lua boot.xdf", 400, output);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 9) << output;
  std::vector<uint8_t> disk = read_file_bytes(folder / "boot.xdf");
  std::optional<std::string> written = FatVolume(disk).read_root_file("WIN.TXT");
  ASSERT_TRUE(written.has_value()) << "the typed ECHO wrote no file: " << output;
  EXPECT_EQ(*written, "IN-WINDOW\r\n");
}

}  // namespace
}  // namespace koru::test
