// The keyboard in both modes: the hardware keyboard behind the MFP's USART (KEY on) and
// the host-served key matrix, key buffer and IOCS calls $00-$04 (KEY off); the text typed
// from the command line.

#include "io/io_key.h"

#include <gtest/gtest.h>

#include <vector>

#include "cpu/em_trap.h"
#include "cpu/memory.h"
#include "io/io_mfp.h"
#include "io/key_conf.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"
#include "platform/front_end.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

constexpr uint32_t kUdr = 0xE88000 + kMfpUdr;
constexpr uint8_t kVkShift = 0x10;
constexpr uint8_t kVkLeft = 0x25;

// ---- KEY on: the hardware keyboard ----

class HardwareKeyboardTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    machine.options.key = 1;
    reset_keyboard();
  }
  static int64_t slot12() { return machine.queue.slot[kSlotKeyReceive]; }
  static uint8_t rsr() { return machine.mfp.image[kMfpRsr]; }
  static uint32_t read_udr() { return bus_read8(kUdr); }
  static uint32_t byte_time() { return frame_fraction(machine.queue.cycle_base, 46); }
};

TEST_F(HardwareKeyboardTest, UsartHandsOverMakeAndBreakCodesOneByteTimeApart) {
  key_down('A');
  EXPECT_EQ(slot12(), 8) << "the first byte arrives a few cycles after the key";
  EXPECT_EQ(rsr(), 0x81);
  key_up('A');
  EXPECT_TRUE(keyboard_has_data());

  EXPECT_EQ(read_udr(), 0x1Eu);
  EXPECT_EQ(rsr(), 0x81);
  EXPECT_EQ(slot12(), byte_time());
  EXPECT_EQ(read_udr(), 0x9Eu);
  EXPECT_FALSE(keyboard_has_data());
  EXPECT_EQ(slot12(), byte_time()) << "one more receive interrupt follows the last byte";
  EXPECT_EQ(read_udr(), 0u);
  EXPECT_EQ(rsr(), 0x01);
}

TEST_F(HardwareKeyboardTest, ReceiveInterruptReachesTheCpuAndRearmsWhileBytesWait) {
  bus_write8(0xE88000 + kMfpVr, 0x40);
  bus_write8(0xE88000 + kMfpIera, 0x10);  // channel 12: IERA and IMRA bit 4
  bus_write8(0xE88000 + kMfpImra, 0x10);
  key_down(kVkLeft);
  key_up(kVkLeft);

  machine.queue.next_slot = kSlotKeyReceive;
  expire();
  EXPECT_TRUE(service_pending(kServiceKeyboard));
  ASSERT_TRUE(accept_interrupt());
  EXPECT_EQ(machine.cpu.irq.vector_offset, 4 * 0x4Cu);
  service_routine();
  EXPECT_EQ(slot12(), byte_time()) << "bytes wait: the next receive interrupt is armed";

  read_udr();
  read_udr();
  schedule(kSlotKeyReceive, 0);
  machine.service_requests = service_bit(kServiceKeyboard);
  service_routine();
  EXPECT_EQ(slot12(), 0) << "nothing waits: no interrupt";
}

TEST_F(HardwareKeyboardTest, FullRingDropsCodesAndUnmappedKeysSendNothing) {
  for (int i = 0; i < 127; ++i) send_key(0x02);
  key_down('A');
  key_up('A');
  EXPECT_EQ(machine.keyboard.count, 127u);
  EXPECT_EQ(machine.keyboard.key_state[0x1E], 0x80) << "a dropped make code leaves the key up";

  reset_keyboard();
  key_down(0x7C);  // F13: no X68000 key
  key_char('a');   // characters are carried by the key codes
  EXPECT_FALSE(keyboard_has_data());
}

TEST_F(HardwareKeyboardTest, ReleaseAllKeysBreaksEveryKeyHeldDown) {
  key_down(kVkShift);
  key_down('A');
  key_down('B');
  key_up('B');
  while (keyboard_has_data()) read_udr();
  release_all_keys();
  std::vector<uint32_t> sent;
  while (keyboard_has_data()) sent.push_back(read_udr());
  EXPECT_EQ(sent, (std::vector<uint32_t>{0x9E, 0xF0}));
  release_all_keys();
  EXPECT_FALSE(keyboard_has_data()) << "every key is up now";
}

TEST_F(HardwareKeyboardTest, LedsFollowTheProgramsCommands) {
  bus_write8(kUdr, 0xF6);  // a 0 bit lights: かな and CAPS
  EXPECT_EQ(keyboard_leds(), 0x09);
  send_key(0x5D);  // CAPS, an LED key: the panel shows the change soon
  EXPECT_EQ(front_end().panel_refresh_countdown, 2u);
  machine.options.key = 0;
  host_ptr(0x810)[0] = 0xA2;  // the ROM's own LED byte
  EXPECT_EQ(keyboard_leds(), 0x22);
}

// ---- KEY off: the host-served keyboard and IOCS $00-$04 ----

class HostKeyboardTest : public IoTest {
 protected:
  static constexpr uint32_t kBuffer = 0x81C;

  void SetUp() override {
    IoTest::SetUp();
    machine.options.key = 0;
    apply_key_setting();
    reset_keyboard();
    // The ROM starts both pointers at the first entry.
    store_be16(host_ptr(0x816), kBuffer);
    store_be16(host_ptr(0x81A), kBuffer);
    machine.cpu.pc = 0x1002;
  }
  void TearDown() override {
    set_type_ahead("");
    IoTest::TearDown();
  }
  // IOCS call f with D1 = d1, as the TRAP #15 instruction makes it; returns D0.
  static uint32_t iocs(uint32_t f, uint32_t d0_high = 0, uint32_t d1 = 0) {
    machine.cpu.regs[0] = d0_high | f;
    machine.cpu.regs[1] = d1;
    machine.cpu.pc = 0x1002;  // past the TRAP at 0x1000
    EXPECT_EQ(trap_instruction(15), 78u);
    return machine.cpu.regs[0];
  }
  // B_KEYINP finds no key: D0 still names the call and the TRAP is to run again.
  static bool key_input_waits() { return iocs(0x00, 0x12340000) == 0x12340000u && machine.cpu.pc == 0x1000; }
  static uint32_t count() { return load_be16(host_ptr(0x812)); }
  static uint8_t matrix(uint32_t row) { return host_ptr(0x800)[row]; }
};

TEST_F(HostKeyboardTest, KeyBufferHandsOutWordsInOrderAndKeyInputWaitsForOne) {
  EXPECT_TRUE(key_input_waits()) << "empty: the call waits, as the ROM's does";
  EXPECT_EQ(iocs(0x01), 0u) << "sense never waits";
  EXPECT_EQ(machine.cpu.pc, 0x1002u);
  key_char('a');
  key_char(0x0D);
  on_key_message(KeyMessage::kChar, '!', 0x80000000u);  // came with a release
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(iocs(0x01), 0x11E61u) << "sense shows the next word and keeps it";
  EXPECT_EQ(iocs(0x00), 0x1E61u);
  EXPECT_EQ(iocs(0x00), 0x1D0Du);
  EXPECT_EQ(iocs(0x00), 0x8221u);
  EXPECT_EQ(count(), 0u);
  key_char(0);
  key_char(0xE9);  // not a character of the machine's 7-bit table
  EXPECT_EQ(count(), 0u);
}

TEST_F(HostKeyboardTest, BufferWrapsAfterSixtyFourWordsAndDropsWhenFull) {
  for (uint32_t i = 0; i < 40; ++i) key_char('a');
  for (uint32_t i = 0; i < 40; ++i) iocs(0x00);
  for (uint32_t i = 1; i <= 65; ++i) key_char(0x20 + (i & 0x3F));
  EXPECT_EQ(count(), 64u) << "the 65th word finds the buffer full";
  for (uint32_t i = 1; i <= 64; ++i) EXPECT_EQ(iocs(0x00) & 0xFF, 0x20 + (i & 0x3F)) << i;
  EXPECT_TRUE(key_input_waits());
}

TEST_F(HostKeyboardTest, KeysMoveTheMatrixAndModifiersReportTheirRelease) {
  key_down(kVkShift);
  EXPECT_EQ(matrix(0x0E), 0x01);
  EXPECT_EQ(host_ptr(0x811)[0], 0x01);
  EXPECT_EQ(count(), 0u) << "the built-in tables leave the key word to the character";
  EXPECT_EQ(iocs(0x02, 0xABCD0000), 0xABCD0001u);
  key_down('A');
  EXPECT_EQ(matrix(0x03), 0x40);  // key 0x1E
  EXPECT_EQ(iocs(0x04, 0xABCDEF00, 0x13), 0xABCDEF40u) << "BITSNS row 3 (D1 taken modulo 16)";
  key_up('A');
  key_up(kVkShift);
  EXPECT_EQ(matrix(0x03), 0);
  EXPECT_EQ(matrix(0x0E), 0);
  ASSERT_EQ(count(), 1u) << "only the modifier's release is a key word";
  EXPECT_EQ(iocs(0x00), 0xF000u);

  // A key without a character puts its key down into the buffer itself.
  key_down(kVkLeft);
  key_up(kVkLeft);
  EXPECT_EQ(iocs(0x00), 0x3B00u);
  EXPECT_TRUE(key_input_waits()) << "its release is no key word";

  // So does a key map entry without bit 15.
  parse_key_map("/sca.\n1e=41\nf0=42\n", machine.key_map);
  key_down('A');
  EXPECT_EQ(iocs(0x00), 0x1E00u);
  uint8_t before[32];
  std::memcpy(before, host_ptr(0x800), sizeof before);
  key_down('B');  // code 0xF0 is no key of the matrix
  EXPECT_EQ(std::memcmp(before, host_ptr(0x800), 16), 0);
  EXPECT_EQ(std::memcmp(before + 16, host_ptr(0x810), 2), 0);

  key_down('A');
  iocs(0x03);
  for (uint32_t row = 0; row < 16; ++row) EXPECT_EQ(matrix(row), 0) << row;
}

TEST_F(HostKeyboardTest, ReleaseAllKeysEmptiesTheMatrix) {
  key_down(kVkShift);
  key_down('A');
  release_all_keys();
  for (uint32_t row = 0; row < 16; ++row) EXPECT_EQ(matrix(row), 0) << row;
  EXPECT_EQ(host_ptr(0x811)[0], 0);
  ASSERT_EQ(count(), 1u);
  EXPECT_EQ(iocs(0x00), 0xF000u) << "SHIFT's release, as its key up gives it";
}

TEST_F(HostKeyboardTest, ShiftSenseCombinesModifiersAndLeds) {
  host_ptr(0x80E)[0] = 0xF6;  // CTRL and OPT.1, and keys above OPT.2
  host_ptr(0x810)[0] = 0x48;  // CAPS and 全角
  EXPECT_EQ(iocs(0x02, 0x55550000), 0x55550000u | 0x06 | (0x48 << 4));
}

// ---- the type-ahead text ----

TEST_F(HostKeyboardTest, TypeAheadStartsAfterThreeThousandCallsAndTypesSemicolonAsEnter) {
  set_type_ahead("d;");
  for (int i = 0; i < 3000; ++i) inject_next_character();
  EXPECT_EQ(count(), 0u);
  inject_next_character();
  inject_next_character();
  inject_next_character();
  ASSERT_EQ(count(), 2u);
  EXPECT_EQ(iocs(0x00), 0x2064u);
  EXPECT_EQ(iocs(0x00), 0x1D0Du);
  EXPECT_TRUE(type_ahead_text().empty());
}

// Typed text reaches a program that waits in B_KEYINP: the call that runs again types it
// and takes it.
TEST_F(HostKeyboardTest, TypeAheadEndsTheWaitOfKeyInput) {
  set_type_ahead("x");
  int calls = 1;
  while (key_input_waits() && calls < 4000) ++calls;
  EXPECT_EQ(calls, 3001) << "typing starts after the usual delay";
  EXPECT_EQ(machine.cpu.regs[0], 0x2B78u);
  EXPECT_EQ(machine.cpu.pc, 0x1002u);
}

TEST_F(HostKeyboardTest, TypeAheadWaitsForRoomInTheBuffer) {
  for (int i = 0; i < 64; ++i) key_char('x');
  set_type_ahead("ab");
  for (int i = 0; i < 3001; ++i) inject_next_character();
  EXPECT_EQ(type_ahead_text(), "ab");
  iocs(0x00);  // the character is typed before the call: still no room
  EXPECT_EQ(type_ahead_text(), "ab");
  iocs(0x00);
  EXPECT_EQ(type_ahead_text(), "b");
  EXPECT_EQ(count(), 63u);
}

TEST_F(HardwareKeyboardTest, TypeAheadSendsMakeAndBreakCodesWithShiftWhereTheCharacterNeedsIt) {
  set_type_ahead("a>;");
  for (int i = 0; i < 3000; ++i) inject_next_character();
  EXPECT_FALSE(keyboard_has_data());
  for (int i = 0; i < 3; ++i) inject_next_character();
  std::vector<uint32_t> sent;
  while (keyboard_has_data()) sent.push_back(read_udr());
  EXPECT_EQ(sent, (std::vector<uint32_t>{0x1E, 0x9E, 0x70, 0x32, 0xB2, 0xF0, 0x1D, 0x9D}));
  set_type_ahead("");
}

// A boot makes fewer calls than the delay; the prompt then polls key sense alone.
TEST_F(HostKeyboardTest, TypeAheadStartsWhenTheProgramWaitsForAKey) {
  set_type_ahead("ab");
  for (int i = 0; i < 99; ++i) key_sense_polled();
  inject_next_character();  // another call: the run of polls starts again
  for (int i = 0; i < 99; ++i) EXPECT_EQ(iocs(0x01), 0u);
  EXPECT_EQ(iocs(0x01), 0x11E61u) << "100 polls in a row: the program waits for a key";
  EXPECT_EQ(iocs(0x00), 0x1E61u);
  EXPECT_EQ(count(), 1u) << "the start delay is over: the next call types the next character";
  EXPECT_TRUE(type_ahead_text().empty());
}

}  // namespace
}  // namespace koru::test
