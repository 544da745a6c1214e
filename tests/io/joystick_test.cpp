// The joystick ports: the pad map, the keyboard and controller sources, axis thresholds,
// when the ports poll.

#include "io/io_joy.h"

#include <gtest/gtest.h>

#include "cpu/memory.h"
#include "io/io_ppi.h"
#include "io/key_conf.h"
#include "machine/io_emu.h"
#include "platform/device_host.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

constexpr uint32_t kUp = 0x26, kDown = 0x28, kLeft = 0x25, kRight = 0x27;

// A host joystick service whose readings the test sets.
class FakeJoysticks : public JoystickHost {
 public:
  uint32_t slots = 2;
  JoystickRange ranges[2] = {{0, 1000, 0, 2000}, {100, 500, 100, 500}};
  bool plugged[2] = {true, true};
  JoystickReading now[2] = {{500, 1000, 0}, {300, 300, 0}};
  int reads[2] = {};

  uint32_t slot_count() override { return slots; }
  bool range(uint32_t s, JoystickRange& out) override {
    out = ranges[s];
    return true;
  }
  bool read(uint32_t s, JoystickReading& out) override {
    ++reads[s];
    if (!plugged[s]) return false;
    out = now[s];
    return true;
  }
};

class JoystickTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    host.joystick_host = &fake;
    detect_joysticks(host);
  }
  void use(int32_t joy0, int32_t joy1, int32_t joyout) {
    machine.options.joy0 = joy0;
    machine.options.joy1 = joy1;
    machine.options.joyout = joyout;
    joystick_apply_settings();
  }
  static void define(const char* line) {
    bool old = false;
    ASSERT_TRUE(define_pad_row(line, old)) << line;
  }
  // Port bytes as the program reads them: select line 0, then 1.
  static uint32_t output(uint32_t j) {
    uint8_t low = ppi_reg_load(kPpiPortA + 2 * j);
    uint8_t high = ppi_reg_load(kPpiPortAHigh + 2 * j);
    return static_cast<uint32_t>(high) << 8 | low;
  }
  // One frame: the frame start's poll requests, then fast ticks.
  static void frame(int ticks = 2) {
    request_joystick_polls();
    for (int i = 0; i < ticks; ++i) joystick_fast_tick();
  }

  FakeJoysticks fake;
};

TEST_F(JoystickTest, PadSectionLineClearsOneOutputBitPerGroup) {
  bool old = false;
  ASSERT_TRUE(define_pad_row("0 = 1 2 4 8 A B C D * * * * * * * *", old));
  EXPECT_FALSE(old);
  const uint32_t* row = machine.joy.pad_map[0];
  EXPECT_EQ(row[0], 0xFFFF7FFFu);
  EXPECT_EQ(row[1], 0xFFFFBFFFu);
  EXPECT_EQ(row[2], 0xFFFFDFFFu);
  EXPECT_EQ(row[3], 0xFFFFEFFFu);
  for (int s = 4; s < 8; ++s) EXPECT_EQ(row[s], ~(1u << (11 - (s - 4)))) << s;
  for (int s = 8; s < 32; ++s) EXPECT_EQ(row[s], 0xFFFFFFFFu) << s;

  // Several characters in one group drive one bit; odd-frame letters reach sources 20-31;
  // a short definition leaves the remaining bits alone.
  ASSERT_TRUE(define_pad_row("3 = AB a l", old));
  EXPECT_EQ(machine.joy.pad_map[3][4], ~(1u << 15));
  EXPECT_EQ(machine.joy.pad_map[3][5], ~(1u << 15));
  EXPECT_EQ(machine.joy.pad_map[3][20], ~(1u << 14));
  EXPECT_EQ(machine.joy.pad_map[3][31], ~(1u << 13));
  EXPECT_EQ(machine.joy.pad_map[3][16], 0xFFFFFFFFu);

  EXPECT_FALSE(define_pad_row("6 = 1 2 4 8", old));
  EXPECT_FALSE(define_pad_row("pad", old));
  ASSERT_TRUE(define_pad_row("5 = 1 2 X", old));
  EXPECT_TRUE(old);  // the letters of the earlier format
}

// Each pad type is one row of the key-map file's pad section; the keyboard drives the
// sources.
TEST_F(JoystickTest, PadOutputsFollowTheRowOfEachJoyoutType) {
  KeyMap map{};
  parse_key_map(
      "/key.\n"
      "1e=41\n"
      "/pad.\n"
      "; standard: directions and two buttons low\n"
      "0 = * * * * * * * * * * B A 8 4 2 1\n"
      "1 = * * * * * * * * * C B A 8 4 2 1\n"   // a third button
      "2 = * * * * * * * * * AB B A 8 4 2 1\n"  // bit 6 follows A and B together
      "3 = B A * * * * * * * * * * 8 4 2 1\n"   // buttons in the high byte
      "4 = * * * * * * * * * * a A 8 4 2 1\n"   // bit 5 blinks on odd frames
      "/end\n",
      map);
  struct Case {
    int32_t joyout;
    uint32_t key;
    uint32_t even_frame, odd_frame;
  } cases[] = {
      {0, kUp, 0xFFFE, 0xFFFE}, {0, 'Z', 0xFFEF, 0xFFEF},   {0, 'X', 0xFFDF, 0xFFDF}, {1, 'C', 0xFFBF, 0xFFBF},
      {2, 'Z', 0xFFAF, 0xFFAF}, {2, 'X', 0xFF9F, 0xFF9F},   {3, 'Z', 0xBFFF, 0xBFFF}, {3, kRight, 0xFFF7, 0xFFF7},
      {4, 'Z', 0xFFEF, 0xFFCF}, {5, kLeft, 0x0000, 0x0000},  // no definition: every entry 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "JOYOUT " << c.joyout << " key " << c.key);
    use(kJoyKeyboard, kJoyNone, c.joyout);
    machine.frame_count = 2;
    joy_key_down(c.key);
    EXPECT_EQ(output(0), c.even_frame);
    machine.frame_count = 3;
    joy_key_down(0x51);  // any key recomputes the output ('Q' is not a joystick key)
    EXPECT_EQ(output(0), c.odd_frame);
    joy_key_up(c.key);
    EXPECT_EQ(output(0), 0xFFFFu);  // nothing held: every bit high
  }
  EXPECT_EQ(output(1), 0xFFFFu);  // JOY1 0: never recomputed
}

TEST_F(JoystickTest, KeyboardDirectionCancelsTheOppositeOne) {
  define("0 = * * * * * * * * * * * * 8 4 2 1");
  use(kJoyKeyboard, kJoyKeyboard, 0);
  joy_key_down(kLeft);
  EXPECT_EQ(machine.joy.port[0].source_word, 0xFFFBu);
  joy_key_down(kRight);
  EXPECT_EQ(machine.joy.port[0].source_word, 0xFFF7u);  // left released by the press
  joy_key_up(kRight);
  EXPECT_EQ(machine.joy.port[0].source_word, 0xFFFFu);  // and not brought back
  joy_key_down(kUp);
  joy_key_down(kLeft);
  EXPECT_EQ(ppi_reg_load(kPpiPortA), 0xFAu);
  EXPECT_EQ(ppi_reg_load(kPpiPortAHigh), 0xFFu);
  EXPECT_EQ(ppi_reg_load(kPpiPortB), 0xFAu);  // both ports follow the same keys
}

TEST_F(JoystickTest, AxisThresholdsSitAtAQuarterAndThreeQuartersOfTheRange) {
  const JoystickPort& p = machine.joy.port[0];
  EXPECT_EQ(machine.joy.device_count, 2u);
  EXPECT_EQ(p.left, 250u);
  EXPECT_EQ(p.right, 750u);
  EXPECT_EQ(p.up, 500u);
  EXPECT_EQ(p.down, 1500u);
  EXPECT_EQ(machine.joy.port[1].left, 200u);
  EXPECT_EQ(machine.joy.port[1].right, 400u);

  define("0 = * * * * * * * * * * * * 8 4 2 1");
  use(kJoyPad, kJoyNone, 0);
  struct Case {
    uint32_t x, y;
    uint32_t word;
  } cases[] = {
      {500, 1000, 0xFFFF}, {249, 1000, 0xFFFB}, {250, 1000, 0xFFFF}, {751, 1000, 0xFFF7}, {750, 1000, 0xFFFF},
      {500, 499, 0xFFFE},  {500, 1501, 0xFFFD}, {0, 2000, 0xFFF9},   {1000, 0, 0xFFF6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    fake.now[0] = {c.x, c.y, 0};
    bus_read8(0xE9A001);
    frame();
    EXPECT_EQ(machine.joy.port[0].source_word, c.word);
    EXPECT_EQ(ppi_reg_load(kPpiPortA), static_cast<uint8_t>(0xF0 | (c.word & 0xF)));
  }
}

TEST_F(JoystickTest, ButtonsPerSourceAndUnpluggedControllers) {
  use(kJoyPad, kJoyPadEx, 0);
  fake.now[0].buttons = fake.now[1].buttons = 0xFFF;
  bus_read8(0xE9A001);
  bus_read8(0xE9A003);
  frame();
  EXPECT_EQ(machine.joy.port[0].source_word, 0xFF0Fu);  // buttons 1-4 only
  EXPECT_EQ(machine.joy.port[1].source_word, 0x000Fu);  // buttons 1-12
  fake.plugged[0] = false;
  fake.now[1].buttons = 0;
  frame();
  EXPECT_EQ(machine.joy.port[0].source_word, 0xFF0Fu);  // the port keeps what it had
  EXPECT_EQ(machine.joy.port[1].source_word, 0xFFFFu);
}

TEST_F(JoystickTest, PollsOnlyWhileTheProgramReadsAndTheWindowIsActive) {
  use(kJoyPad, kJoyPad, 0);
  frame();
  EXPECT_EQ(fake.reads[0], 0);  // never read: no host call
  bus_read8(0xE9A001);
  request_joystick_polls();
  joystick_fast_tick();
  EXPECT_EQ(fake.reads[0], 1);
  joystick_fast_tick();  // one joystick per tick; joystick 2 is not being read
  joystick_fast_tick();  // and at most once per frame
  EXPECT_EQ(fake.reads[0], 1);
  EXPECT_EQ(fake.reads[1], 0);
  for (int f = 0; f < 40; ++f) frame();
  EXPECT_EQ(fake.reads[0], static_cast<int>(kPollWindow));  // 30 polls after the last read

  machine.host_muted = 1;
  bus_read8(0xE9A001);
  frame();
  EXPECT_EQ(fake.reads[0], static_cast<int>(kPollWindow));
}

TEST_F(JoystickTest, HostWithoutJoysticksOffersTheKeyboard) {
  host.joystick_host = nullptr;
  machine.joy = {};
  detect_joysticks(host);
  EXPECT_EQ(machine.joy.device_count, 0u);
  struct Case {
    int32_t joy0, joy1, want0, want1;
  } cases[] = {{2, 2, 1, 0}, {3, 3, 1, 0}, {4, 4, 4, 4}, {1, 1, 1, 1}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    machine.options.joy0 = c.joy0;
    machine.options.joy1 = c.joy1;
    coerce_joystick_options();
    EXPECT_EQ(machine.options.joy0, c.want0);
    EXPECT_EQ(machine.options.joy1, c.want1);
  }
  // The PC-98 stick finds no card and reports nothing pressed.
  use(kJoyPc98, kJoyNone, 0);
  EXPECT_EQ(machine.joy.pc98_card_port, 0u);
  machine.joy.port[0].source_word = 0x1234;
  bus_read8(0xE9A001);
  frame();
  EXPECT_EQ(machine.joy.port[0].source_word, 0xFFFFu);
}

}  // namespace
}  // namespace koru::test
