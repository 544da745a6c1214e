// The PCM8 driver's calls on the built-in sound library's eight voices.

#include <gtest/gtest.h>

#include "cpu/em_trap.h"
#include "sound/x68sound.h"
#include "support/sound_fixture.h"

namespace koru::test {
namespace {

constexpr uint32_t kData = 0x10000;

class Pcm8Test : public SoundTest {
 protected:
  // TRAP #2 with D0 = function group << 4 | channel; true when the library served it.
  static bool pcm8(uint32_t group, uint32_t channel, uint32_t d1 = 0, uint32_t d2 = 0, uint32_t a1 = 0) {
    machine.cpu.regs[0] = group << 4 | channel;
    machine.cpu.regs[1] = d1;
    machine.cpu.regs[2] = d2;
    machine.cpu.regs[9] = a1;
    machine.cpu.trace_cur->code = trace_code(kTraceFetch);
    trap_instruction(2);
    return trace_kind(machine.cpu.trace_cur->code) != kTraceException;
  }
  static uint32_t d0() { return machine.cpu.regs[0]; }
};

// Eight voices of 16-bit PCM mix by adding: each plays a constant 0x1000 at its own
// level (a quarter of the 16-bit scale), all eight together eight times as loud.
TEST_F(Pcm8Test, EightVoicesMix) {
  for (uint32_t i = 0; i < 20000; i += 2) {
    machine.ram[kData + i] = 0x10;
    machine.ram[kData + i + 1] = 0x00;
  }
  for (uint32_t c = 0; c < kPcm8Voices; ++c) {
    ASSERT_TRUE(pcm8(0, c, 0x080503, 20000, kData));  // volume 8, 16-bit PCM, both sides
    EXPECT_EQ(d0(), 0u);
  }
  run_seconds(0.05);
  std::vector<int16_t> a = host.audio;
  ASSERT_GT(a.size(), 2000u);
  EXPECT_EQ(a[a.size() - 2], 8 * 1024);
  EXPECT_EQ(a[a.size() - 1], 8 * 1024);
}

// ADPCM voices take a byte every second sample at their rate; the remaining count,
// the mode and a change of mode are read back through the calls.
TEST_F(Pcm8Test, RestModeAndSetMode) {
  ASSERT_TRUE(pcm8(0, 3, 0x080402, 1000, kData));  // 15.6 kHz, right only
  run_seconds(0.1);
  ASSERT_TRUE(pcm8(8, 3));
  EXPECT_NEAR(static_cast<double>(d0()), 1000 - 15625 * 0.1 / 2, 2);
  ASSERT_TRUE(pcm8(9, 3));
  EXPECT_EQ(d0(), 0x080402u);
  ASSERT_TRUE(pcm8(7, 3, 0x0CFFFF));  // volume 12, rate and outputs kept
  ASSERT_TRUE(pcm8(9, 3));
  EXPECT_EQ(d0(), 0x0C0402u);
  run_seconds(0.1);
  ASSERT_TRUE(pcm8(8, 3));
  EXPECT_EQ(d0(), 0u);  // played out
  ASSERT_TRUE(pcm8(8, 9));
  EXPECT_EQ(d0(), 0xFFFFFFFFu);  // no such channel
}

// Only the driver's groups 0, 1, 2, 7, 8, 9 are served, and only with FMPCM8 on; the
// rest reach the emulated program as the TRAP #2 exception.
TEST_F(Pcm8Test, OtherCallsReachTheProgram) {
  EXPECT_FALSE(pcm8(3, 0));
  EXPECT_TRUE(pcm8(9, 0));
  select_fm_backend(0);
  machine.options.fmpcm8 = 0;
  select_fm_backend(4);
  EXPECT_FALSE(pcm8(9, 0));
}

// The ROM's ADPCM calls are served on voice 0 while the library runs with FMPCM8:
// ADPCMOUT ($60) plays, ADPCMSNS ($66) says so, ADPCMMOD ($67) with D1 0 stops it.
TEST_F(Pcm8Test, IocsAdpcmCallsPlayOnVoiceZero) {
  auto iocs = [](uint32_t number, uint32_t d1 = 0, uint32_t d2 = 0, uint32_t a1 = 0) {
    machine.cpu.regs[0] = number;
    machine.cpu.regs[1] = d1;
    machine.cpu.regs[2] = d2;
    machine.cpu.regs[9] = a1;
    return !faults([] { trap_instruction(15); });
  };
  ASSERT_TRUE(iocs(0x60, 0x0403, 2000, kData));  // 15.6 kHz, both sides
  ASSERT_TRUE(iocs(0x66));
  EXPECT_EQ(d0(), 2u);
  ASSERT_TRUE(pcm8(9, 0));
  EXPECT_EQ(d0(), 0x080403u);
  machine.cpu.regs[1] = 0;
  iocs(0x67);  // the ROM's own ADPCMMOD follows the prehook
  ASSERT_TRUE(iocs(0x66));
  EXPECT_EQ(d0(), 0u);
}

}  // namespace
}  // namespace koru::test
