// The hardware keyboard with the X68000's own IPL ROM: key codes through the MFP's USART
// reach the ROM's keyboard interrupt handler, which fills its key buffer and answers the
// LED keys with LED commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "cpu/memory.h"
#include "io/io_key.h"
#include "machine/machine_state.h"
#include "support/fixtures.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"

namespace koru::test {
namespace {

class KeyboardRomTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    set_host(&scripted);
  }
  // Starts the machine with the ROM and the hardware keyboard; `script` runs after each
  // frame. The ROM is up and waiting for a boot disk long before frame 300.
  void run(const std::string& rom, uint64_t frames, std::function<void(uint64_t)> script) {
    std::filesystem::copy_file(rom, folder.file("iplrom.dat"));
    folder.write("cgrom.dat", std::vector<uint8_t>(0xC0000));
    read_config();
    machine.options.key = 1;
    apply_settings();
    scripted.stop_after_frames = frames;
    scripted.script = std::move(script);
    command_reset(scripted);
  }

  // The ROM's key buffer from its read pointer on.
  static std::vector<uint32_t> rom_key_buffer() {
    std::vector<uint32_t> words;
    uint32_t count = load_be16(host_ptr(0x812));
    uint32_t at = load_be16(host_ptr(0x81A));
    for (uint32_t i = 0; i < count && i < 64; ++i) {
      at = at >= 0x89A ? 0x81C : at + 2;
      words.push_back(load_be16(host_ptr(at)));
    }
    return words;
  }

  StartFolder folder;
  ScriptedHost scripted;
};

TEST_F(KeyboardRomTest, KeysReachTheRomsKeyBufferAndLedKeysLightTheirLed) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  run(rom, 360, [](uint64_t frame) {
    if (frame == 300) key_down('A');
    if (frame == 302) key_up('A');
    if (frame == 320) send_key(0x5D);  // CAPS
    if (frame == 322) send_key(0xDD);
  });
  // 'A' without SHIFT is 'a'; CAPS is a key word of its own.
  EXPECT_EQ(rom_key_buffer(), (std::vector<uint32_t>{0x1E61, 0x5D00}));
  EXPECT_EQ(keyboard_leds(), 0x08) << "the ROM lit the CAPS LED";
  EXPECT_EQ(host_ptr(0x810)[0], 0x08);
}

}  // namespace
}  // namespace koru::test
