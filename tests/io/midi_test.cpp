// The MIDI board: its presence, register groups, timer, transmitted bytes and a failing
// output.

#include "io/io_midi.h"

#include <gtest/gtest.h>

#include <vector>

#include "cpu/memory.h"
#include "platform/device_host.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

constexpr uint32_t kGroup = 0xEAFA03;
constexpr uint32_t kReg9 = 0xEAFA09, kRegB = 0xEAFA0B, kRegD = 0xEAFA0D, kRegF = 0xEAFA0F;

// An output that records every piece it is sent.
class FakeMidi : public MidiPort {
 public:
  uint32_t outputs = 1;
  bool opens = true;
  bool fails = false;
  int opened = 0, closed = 0;
  std::vector<std::vector<uint8_t>> sent;

  uint32_t output_count() override { return outputs; }
  bool open() override {
    ++opened;
    return opens;
  }
  bool send(const uint8_t* b, size_t n) override {
    sent.emplace_back(b, b + n);
    return !fails;
  }
  void close() override { ++closed; }
};

class MidiTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    host.midi = &midi;
    machine.options.midi = 1;
    midi_check_devices();
    midi_clear();
  }
  static void transmit(std::initializer_list<uint8_t> bytes) {
    bus_write8(kGroup, 5);
    for (uint8_t b : bytes) bus_write8(kRegD, b);
  }
  using Pieces = std::vector<std::vector<uint8_t>>;

  FakeMidi midi;
};

TEST_F(MidiTest, BoardIsAbsentWithoutTheOptionOrAnOutput) {
  EXPECT_FALSE(faults([] { bus_read8(0xEAFA01); }));
  struct Case {
    int32_t option;
    uint32_t outputs;
    bool port;
  } cases[] = {{0, 1, true}, {1, 0, true}, {1, 1, false}};
  for (const Case& c : cases) {
    machine.options.midi = c.option;
    midi.outputs = c.outputs;
    host.midi = c.port ? &midi : nullptr;
    midi_check_devices();
    EXPECT_TRUE(faults([] { bus_read8(0xEAFA01); }));
    EXPECT_TRUE(faults([] { bus_write8(0xEAFA01, 0); }));
    EXPECT_EQ(machine.options.midi, c.option);  // the option itself is the user's and stays as set
  }
}

TEST_F(MidiTest, RegisterGroups) {
  EXPECT_EQ(bus_read8(0xEAFA00), 0xFFu);
  EXPECT_EQ(bus_read8(0xEAFA02), 0u);
  bus_write8(0xEAFA01, 0x5A);
  EXPECT_EQ(bus_read8(0xEAFA01), 0x5Au);
  // Offsets 9-F reach a register of the selected group; 1-7 are the same in every group.
  for (uint32_t g = 0; g < 16; ++g) {
    bus_write8(kGroup, g);
    bus_write8(0xEAFA0F, 0x80 + g);
  }
  for (uint32_t g = 0; g < 16; ++g) {
    bus_write8(kGroup, 0x30 | g);  // the group is the low four bits
    EXPECT_EQ(bus_read8(0xEAFA0F), 0x80 + g);
    EXPECT_EQ(machine.midi.midi_reg[0x0F + 16 * g], 0x80 + g);
    EXPECT_EQ(bus_read8(0xEAFA01), 0x5Au);
  }
  bus_write8(kGroup, 5);
  EXPECT_GE(bus_read8(kReg9), 0xC0u);  // the transmitter is always ready
  EXPECT_EQ(bus_read16(0xEAFA08), 0x00C0u);
  bus_write16(0xEAFA08, 0x1234);  // the even byte is ignored
  EXPECT_EQ(machine.midi.midi_reg[0x59], 0x34u);
  EXPECT_EQ(bus_read32(0xEAFA00), 0xFF5A0005u);  // 0xEAFA03 holds the group just selected
}

TEST_F(MidiTest, TimerFiresOnceAfterItsPeriod) {
  const int64_t base = machine.queue.cycle_base;
  struct Case {
    uint8_t enable, control, a_low, a_high, b_low, b_high;
    int64_t slot;
  } cases[] = {
      {0x80, 0x80, 0x10, 0x00, 0, 0, 16 * base / 2250 + 4},
      {0x02, 0x80, 0x34, 0xC2, 0, 0, 0x0234 * base / 2250 + 4},  // only six bits of the high byte
      {0x02, 0x02, 0, 0, 0xFF, 0x3F, 0x3FFF * base / 2250 + 4},
      {0x80, 0x00, 0x10, 0, 0, 0, 0},  // neither timer
      {0x00, 0x80, 0x10, 0, 0, 0, 0},  // not enabled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.enable) << " " << int(c.control));
    machine.queue.slot[kSlotMidi] = 0;
    bus_write8(kGroup, 8);
    bus_write8(kReg9, c.a_low);
    bus_write8(kRegB, c.a_high);
    bus_write8(kRegD, c.b_low);
    bus_write8(kRegF, c.b_high);
    bus_write8(kGroup, 0);
    bus_write8(kRegB, c.enable);
    bus_write8(kRegD, c.control);
    EXPECT_EQ(machine.queue.slot[kSlotMidi], c.slot);
  }
  // The slot raises interrupt level 4.
  machine.queue.next_slot = kSlotMidi;
  expire();
  EXPECT_TRUE(machine.cpu.irq.request_mask & (1u << (16 + 4)));
}

TEST_F(MidiTest, BytesReachTheOutputAsTransmitted) {
  transmit({0x90, 0x3C, 0x7F});  // a note on goes out with its last byte
  EXPECT_EQ(midi.sent, (Pieces{{0x90, 0x3C, 0x7F}}));
  EXPECT_EQ(machine.midi.tx_byte, 0x7Fu);
  EXPECT_EQ(midi.opened, 1);
  midi.sent.clear();

  transmit({0x3E, 0x7F, 0x40});  // running status: the status byte is not added
  EXPECT_EQ(midi.sent, (Pieces{{0x3E, 0x7F}}));
  transmit({0x00});
  EXPECT_EQ(midi.sent, (Pieces{{0x3E, 0x7F}, {0x40, 0x00}}));
  midi.sent.clear();

  transmit({0xC0, 0x05, 0xB0, 0x07, 0x64, 0x0B, 0x7F, 0xE0, 0x00, 0x40, 0xD0, 0x20});
  EXPECT_EQ(midi.sent, (Pieces{{0xC0, 0x05}, {0xB0, 0x07, 0x64}, {0x0B, 0x7F}, {0xE0, 0x00, 0x40}, {0xD0, 0x20}}));
  midi.sent.clear();

  // Real-time bytes go out at once, even inside another message; active sensing too.
  transmit({0xFE, 0x80, 0x3C, 0xF8, 0x00});
  EXPECT_EQ(midi.sent, (Pieces{{0xFE}, {0xF8}, {0x80, 0x3C, 0x00}}));
  midi.sent.clear();

  // System exclusive: the whole message with its end mark.
  transmit({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
  EXPECT_EQ(midi.sent, (Pieces{{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}}));
  midi.sent.clear();
  // A system message ends running status; a message cut short goes out as it came.
  transmit({0xF0, 0x7E, 0x90, 0x3C, 0x40, 0xF2, 0x01, 0x02, 0x30});
  EXPECT_EQ(midi.sent, (Pieces{{0xF0, 0x7E}, {0x90, 0x3C, 0x40}, {0xF2, 0x01, 0x02}, {0x30}}));
}

TEST_F(MidiTest, LongSystemExclusiveComesInPiecesWithEveryByte) {
  std::vector<uint8_t> sysex = {0xF0};
  for (int i = 0; i < 600; ++i) sysex.push_back(static_cast<uint8_t>(i & 0x7F));
  sysex.push_back(0xF7);
  bus_write8(kGroup, 5);
  for (uint8_t b : sysex) bus_write8(kRegD, b);
  std::vector<uint8_t> got;
  for (const auto& piece : midi.sent) got.insert(got.end(), piece.begin(), piece.end());
  EXPECT_EQ(got, sysex);
  EXPECT_GT(midi.sent.size(), 1u);
}

TEST_F(MidiTest, FailingOutputIsReportedOnceThenSilent) {
  midi.fails = true;
  transmit({0x90, 0x3C, 0x7F, 0x90, 0x3E, 0x7F});
  EXPECT_EQ(midi.sent.size(), 1u);
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(midi.closed, 1);
  EXPECT_EQ(machine.midi.output_state, -1);

  // An output that does not open: no message, no further attempt, bytes dropped.
  FakeMidi closed_port;
  closed_port.opens = false;
  host.midi = &closed_port;
  host.messages.clear();
  machine.midi.output_state = 0;
  transmit({0x90, 0x3C, 0x7F, 0x90});
  EXPECT_EQ(closed_port.opened, 1);
  EXPECT_TRUE(closed_port.sent.empty());
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(MidiTest, ShutdownClosesAnOpenOutput) {
  midi_close();
  EXPECT_EQ(midi.closed, 0);
  transmit({0xFE});
  midi_close();
  EXPECT_EQ(midi.closed, 1);
  EXPECT_EQ(machine.midi.output_state, 0);
}

}  // namespace
}  // namespace koru::test
