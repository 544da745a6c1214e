// Lua scripts beside the machine, through the koru program as a user runs them: the
// shared floppy driven by its screen's text, a boot program of ours given a key and a
// joystick direction, a script's mistakes reported with its line, and the same script
// giving the same frames twice.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fat_image.h"
#include "support/fixtures.h"
#include "support/run_koru.h"
#include "support/start_folder.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

void write_text(const StartFolder& folder, const std::string& name, const std::string& text) {
  folder.write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// A start folder with the IPL ROM and a copy of the shared floppy; empty without them.
bool shared_floppy(const StartFolder& folder) {
  std::string rom = fixtures_folder() + "/roms/iplrom.dat";
  std::string image = fixtures_folder() + "/disks/human302.xdf";
  // Both files are looked for before either is copied, so a false return leaves the folder as it
  // was.
  if (!fs::exists(rom) || !fs::exists(image)) return false;
  fs::copy_file(rom, folder.file("iplrom.dat"));
  // The machine writes to this image (ECHO's file ends up in it), so a test works on a copy in its
  // own folder and the shared floppy stays as it was.
  copy_writable(image, folder.file("human302.xdf"));
  return true;
}

// A macro rather than a function because FAIL and GTEST_SKIP return from the function they stand
// in: they must end the test body itself. Where fixtures are required, FAIL returns first and the
// skip is not reached.
#define KORU_SHARED_FLOPPY(folder)                                                     \
  if (!shared_floppy(folder)) {                                                        \
    if (fixtures_required()) FAIL() << "missing the IPL ROM or the shared floppy";     \
    GTEST_SKIP() << "the IPL ROM or disks/human302.xdf not found (set KORU_FIXTURES)"; \
  }

TEST(ScriptRunTest, BootsTheFloppyWaitsForThePromptTypesAndReadsTheScreenAndTheFile) {
  StartFolder folder;
  KORU_SHARED_FLOPPY(folder);
  // The wait compares whole lines, since the echoed command "A>ECHO hello from lua>OUT.TXT"
  // already contains the words and a search for them would succeed before TYPE had shown anything.
  // The third argument is the message for a wait that runs out.
  write_text(folder, "drive.lua", R"lua(
wait_text("A>", 2000)
keyboard.type("ECHO hello from lua>OUT.TXT\n")
keyboard.type("TYPE OUT.TXT\n")
wait_until(function()
  for _, line in ipairs(screen.lines()) do
    if line == "hello from lua" then return true end
  end
  return false
end, 300, "TYPE did not show the file")
local row, column = screen.find("A>TYPE OUT.TXT")
print("found at " .. tostring(row) .. "," .. tostring(column))
)lua");

  KoruRun r = run_koru(folder.path(), {"--headless", "--script", "drive.lua", "--print-screen", "human302.xdf"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // Only the column is pinned, the row being left open. Lua's columns count from 1, where
  // screen_find in C++ counts from 0.
  EXPECT_NE(r.out.find(",1\n"), std::string::npos) << "the command line starts at column 1: " << r.out;
  EXPECT_NE(r.out.find("\nA>ECHO hello from lua>OUT.TXT\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nA>TYPE OUT.TXT\nhello from lua\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("frames="), std::string::npos) << "the summary goes to stderr beside the screen";
  std::optional<std::string> written =
      FatVolume(read_file_bytes(folder.file("human302.xdf"))).read_root_file("OUT.TXT");
  // An assertion that stops the test here, because the next line dereferences the optional.
  ASSERT_TRUE(written.has_value()) << "ECHO's file is on the floppy";
  EXPECT_EQ(*written, "hello from lua\r\n");

  // --wait-text ends the run at the prompt; a text that never shows ends it with status 5.
  KoruRun prompt = run_koru(folder.path(), {"--headless", "--wait-text", "A>", "--print-screen", "human302.xdf"});
  ASSERT_EQ(prompt.status, 0) << prompt.err;
  EXPECT_NE(prompt.out.find("\nCommand version 3.00\n"), std::string::npos) << prompt.out;
  EXPECT_NE(prompt.out.find("\nA>"), std::string::npos) << prompt.out;
  // The limit of 50 frames ends a wait that can't succeed, and the message must quote the text
  // that was waited for.
  KoruRun never =
      run_koru(folder.path(), {"--headless", "--frames", "50", "--wait-text", "no such text", "human302.xdf"});
  EXPECT_EQ(never.status, 5) << never.err;
  EXPECT_NE(never.err.find("\"no such text\""), std::string::npos) << never.err;
}

TEST(ScriptRunTest, ABootProgramGetsTheKeyAndTheJoystickDirectionTheScriptGives) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  StartFolder folder;
  fs::copy_file(rom, folder.file("iplrom.dat"));
  std::vector<uint8_t> image(1261568, 0);
  std::vector<uint8_t> boot = read_file_bytes(std::string(KORU_M68K_DIR) + "/input_boot.bin");
  // An empty program would leave a disk of zeros, and the failure would then show up far from its
  // cause.
  ASSERT_FALSE(boot.empty());
  ASSERT_LE(boot.size(), 1024u);
  std::copy(boot.begin(), boot.end(), image.begin());
  folder.write("input.xdf", image);
  // Each input follows the prompt that asks for it, so the program is ready to read it. The
  // direction and trigger stay held until DONE shows, so they are still down whenever the program
  // samples the port: $FF less bit 0 ($01) and bit 5 ($20) is the $DE expected below.
  write_text(folder, "input.lua", R"lua(
wait_text("KEY?", 1000)
keyboard.press("SHIFT", "A")
wait_text("JOY?", 100)
joystick.hold(1, "up", "a")
wait_text("DONE", 100)
joystick.release_all(1)
)lua");

  KoruRun r = run_koru(folder.path(), {"--headless", "--script", "input.lua", "--print-screen", "input.xdf"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // SHIFT+A: the A key's code $1E with a capital; up and trigger A held: bits 0 and 5 low.
  EXPECT_NE(r.out.find("KEY?\nKEY=1E41\nJOY?\nJOY=00DE\nDONE"), std::string::npos) << r.out;
}

TEST(ScriptRunTest, AScriptsMistakeStopsTheRunWithItsFileAndLine) {
  StartFolder folder;
  folder.install_roms();
  // Each message starts with the line number, which is joined to "bad.lua:" below. The cases cover
  // a bad argument, a Lua runtime error, a wait that runs out, a syntax error (found on compiling,
  // before wait(1) can run) and an address just past the 24-bit range. Where the wording is Lua's
  // own, little or none of it is compared.
  struct Case {
    const char* script;
    const char* message;  // after "bad.lua:"
  } cases[] = {
      {"wait(2)\n\nkeyboard.press(\"NOKEY\")\n", "3: there is no key named \"NOKEY\""},
      {"wait(1)\nlocal t = nil\nt.x = 1\n", "3: attempt to index"},
      {"wait_until(function() return false end, 5, \"the light never came\")\n", "1: the light never came"},
      {"wait(1)\nif then\n", "2:"},
      {"\n\nmemory.read16(0x1000001)\n", "3: the address must lie in $000000-$FFFFFF"},
  };
  for (const Case& c : cases) {
    write_text(folder, "bad.lua", c.script);
    KoruRun r = run_koru(folder.path(), {"--headless", "--frames", "200", "--script", "bad.lua"});
    EXPECT_EQ(r.status, 4) << c.script << r.err;
    EXPECT_NE(r.err.find(std::string("bad.lua:") + c.message), std::string::npos) << c.script << r.err;
  }
  // Status 7 also shows that stop() does not return: had the error() after it run, the status
  // would be 4, as for the scripts above.
  write_text(folder, "stop.lua", "wait(3)\nstop(7)\nerror('not reached')\n");
  KoruRun stopped = run_koru(folder.path(), {"--headless", "--frames", "200", "--script", "stop.lua"});
  EXPECT_EQ(stopped.status, 7) << stopped.err;
}

TEST(ScriptRunTest, AScriptSavesAndLoadsTheMachinesState) {
  StartFolder folder;
  folder.install_roms();
  // The zero written between save and load makes sure that the value read back can come only from
  // the state. The script itself carries on after the load, and its last line fails on purpose.
  write_text(folder, "states.lua", R"lua(
wait(5)
memory.write32(0x100000, 0x12345678)
state.save("here.kst")
memory.write32(0x100000, 0)
state.load("here.kst")
if memory.read32(0x100000) ~= 0x12345678 then error("the load did not bring the memory back") end
print("loaded")
state.load("missing.kst")
)lua");
  KoruRun r = run_koru(folder.path(), {"--headless", "--frames", "100", "--script", "states.lua"});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.out.find("loaded"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.err.find("states.lua:9: cannot load the state 'missing.kst'"), std::string::npos) << r.err;
}

TEST(ScriptRunTest, OneScriptGivesTheSameFramesTwice) {
  StartFolder folder;
  KORU_SHARED_FLOPPY(folder);
  // Takes 60 samples of the whole screen during the boot, then 20 of one area after DIR is typed.
  // Nothing waits for a text, so the keys go in at the same point of both runs.
  write_text(folder, "frames.lua", R"lua(
for i = 1, 60 do
  print(frame(), screen.hash())
  wait(8)
end
keyboard.type("DIR\n")
for i = 1, 20 do
  print(frame(), screen.hash(0, 0, 256, 64))
  wait(3)
end
)lua");
  // Both runs start from the same files: what the first one leaves (the SRAM, the font's
  // cache, the settings) is removed before the second.
  std::set<std::string> before;
  for (const auto& e : fs::directory_iterator(folder.path())) before.insert(e.path().filename().string());
  // The clean-up below goes by name and removes only new files, so the floppy image, which a run
  // may change in place, is kept here and written back.
  std::vector<uint8_t> image = read_file_bytes(folder.file("human302.xdf"));
  KoruRun first = run_koru(folder.path(), {"--headless", "--script", "frames.lua", "human302.xdf"});
  for (const auto& e : fs::directory_iterator(folder.path())) {
    if (!before.count(e.path().filename().string())) fs::remove_all(e.path());
  }
  folder.write("human302.xdf", image);
  KoruRun second = run_koru(folder.path(), {"--headless", "--script", "frames.lua", "human302.xdf"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(first.out, second.out);
  std::set<std::string> hashes;
  std::istringstream lines(first.out);
  // Drops the frame number before the tab, which would make every sample look different. A line
  // without a tab is kept whole, as npos + 1 wraps to 0.
  for (std::string line; std::getline(lines, line);) hashes.insert(line.substr(line.find('\t') + 1));
  // Without this, two runs that both showed one unchanging screen would pass the comparison above.
  EXPECT_GT(hashes.size(), 10u) << "the frames change as the system boots: " << first.out;
}

}  // namespace
}  // namespace koru::test
