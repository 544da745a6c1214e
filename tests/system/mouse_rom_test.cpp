// The mouse with the X68000's own IPL ROM: the ROM's mouse driver asks the SCC for reports
// and takes them under its level-5 interrupt, or finds the pointer in its work area.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "cpu/memory.h"
#include "io/io_mouse.h"
#include "machine/machine_state.h"
#include "support/fixtures.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"

namespace koru::test {
namespace {

class MouseRomTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    set_host(&scripted);
  }
  void run(const std::string& rom, int32_t mouse, uint64_t frames, std::function<void(uint64_t)> script) {
    std::filesystem::copy_file(rom, folder.file("iplrom.dat"));
    folder.write("cgrom.dat", std::vector<uint8_t>(0xC0000));
    read_config();
    machine.options.mouse = mouse;
    apply_settings();
    scripted.stop_after_frames = frames;
    scripted.script = std::move(script);
    command_reset(scripted);
  }
  void expect_cursor_follows(int32_t mode);
  static int16_t work(uint32_t offset) { return static_cast<int16_t>(load_be16(host_ptr(kMouseWorkArea + offset))); }

  StartFolder folder;
  ScriptedHost scripted;
};

// With the SCC modes the ROM's driver measures the pointer against its own cursor and
// moves the cursor there by the step table's levels (a last pixel may stay: a distance of
// 1 is level 0); the button comes with the status byte.
void MouseRomTest::expect_cursor_follows(int32_t mode) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  int cursor_x = 0, cursor_y = 0, left = 0;
  run(rom, mode, 420, [&](uint64_t frame) {
    if (frame == 300) {
      mouse_move(500, 300);
      mouse_button(kMouseLeft, true);
    }
    if (frame == 419) {
      cursor_x = work(8);
      cursor_y = work(10);
      left = work(0);
    }
  });
  EXPECT_NEAR(cursor_x, 500, 2);
  EXPECT_NEAR(cursor_y, 300, 2);
  EXPECT_EQ(left, -1) << "the ROM saw the left button down";
}

TEST_F(MouseRomTest, RomCursorFollowsThePointerMeasuredAgainstTheRomsCursor) { expect_cursor_follows(1); }
TEST_F(MouseRomTest, RomCursorFollowsThePointerWrittenIntoItsWorkArea) { expect_cursor_follows(0); }

}  // namespace
}  // namespace koru::test
