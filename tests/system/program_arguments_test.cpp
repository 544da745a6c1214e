// The program's answers to its arguments, as a user sees them: the exit status and the
// line on stderr (or the text on stdout), for a table of argument lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_koru.h"
#include "support/start_folder.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

struct ArgumentCase {
  std::vector<std::string> args;
  int status;
  std::string stdout_part;  // a piece of what stdout shows ("" to skip)
  std::string stderr_part;
  std::vector<std::string> environment = {};
  bool disk_tool = false;
};

TEST(ProgramArguments, ExitStatusAndMessage) {
  TempFolder folder;
  write_file(folder.path() + "/notes.xdf", "hello\n");  // six bytes: no disk image
  std::vector<uint8_t> rom = StartFolder::ipl_rom({0x60FE});
  write_file(folder.path() + "/iplrom.dat", std::string(rom.begin(), rom.end()));
  write_file(folder.path() + "/cgrom.dat", std::string(0xC0000, '\0'));
  const std::vector<std::string> no_display = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  const std::vector<ArgumentCase> cases = {
      {{"--help"}, 0, "usage: koru", ""},
      {{"-h"}, 0, "exit status:", ""},
      {{"--version"}, 0, "koru ", ""},
      {{"--bogus"}, 2, "", "koru: unknown option '--bogus' (see koru --help)"},
      {{"-x"}, 2, "", "unknown option '-x'"},
      {{"notes.txt"}, 2, "", "'notes.txt' is neither a disk image"},
      {{"--frames=0"}, 2, "", "--frames takes a number"},
      {{"--frames"}, 2, "", "--frames needs a value"},
      // Without a display the program says so instead of running headless unasked.
      {{"game.xdf"}, 2, "", "no display to open the window on", no_display},
      {{}, 2, "", "run with --headless", no_display},
      // Headless, the image named must be usable.
      {{"--headless", "--frames=2", "missing.xdf"}, 1, "", "cannot use the disk image 'missing.xdf': No such file"},
      {{"--headless", "--frames=2", "notes.xdf"}, 1, "", "no floppy disk image: 6 bytes"},
      {{"--headless", "--frames=2", "--wav", "/nonexistent/out.wav"},
       1,
       "",
       "cannot write the sound capture '/nonexistent/out.wav': No such file or directory"},
      {{"--headless", "--frames=2"}, 0, "frames=2 ", ""},
      {{"--help"}, 0, "usage: koru-disk", "", {}, true},
      {{"frobnicate"}, 2, "", "usage: koru-disk", {}, true},
  };
  for (const ArgumentCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    SCOPED_TRACE((c.disk_tool ? "koru-disk" : "koru") + shown);
    KoruRunOptions opts;
    opts.environment = c.environment;
    opts.timeout_ms = 30000;
    if (c.disk_tool) opts.program = KORU_DISK_BINARY;
    KoruRun r = run_koru(folder.path(), c.args, opts);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.stdout_part.empty()) {
      EXPECT_NE(r.out.find(c.stdout_part), std::string::npos) << r.out;
    }
    if (!c.stderr_part.empty()) {
      EXPECT_NE(r.err.find(c.stderr_part), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace koru::test
