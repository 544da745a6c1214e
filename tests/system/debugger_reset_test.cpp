// The window's reset while the console debugger waits for a line: the machine then runs
// from its reset as after any other.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "debugger/debugger.h"
#include "host/freetype_glyphs.h"
#include "machine/machine_state.h"
#include "support/fixtures.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"

namespace koru::test {
namespace {

class DebuggerResetTest : public MachineTest {
 protected:
  StartFolder folder;
};

TEST_F(DebuggerResetTest, ResetAtThePromptThenGoRunsTheRom) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  std::filesystem::copy_file(rom, folder.file("iplrom.dat"));
  FreeTypeGlyphs glyphs;
  host.rasteriser = &glyphs;
  read_config();
  host.stop_after_frames = 300;
  host.console = FakeHost::ScriptConsole{};
  host.console.input = {"g", "r"};
  host.console.while_waiting = [this](size_t line) {
    if (line == 0) command_reset(host);  // the menu's reset, served while the prompt waits
  };
  run_debugger(host);
  for (const std::string& m : host.messages) EXPECT_EQ(m.find("MPU HALT"), std::string::npos) << m;
  EXPECT_EQ(host.frames, 300u);
  // The ROM's start-up ran: it set the CRTC for its 768 x 512 screen.
  EXPECT_EQ(machine.crtc.reg[20] & 0x1F, 0x16);
}

}  // namespace
}  // namespace koru::test
