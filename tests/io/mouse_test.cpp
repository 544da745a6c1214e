// The mouse in its three modes: the step table, the SCC reports and their interrupts, the
// buttons.

#include "io/io_mouse.h"

#include <gtest/gtest.h>

#include "cpu/memory.h"
#include "io/io_scc.h"
#include "machine/io_emu.h"
#include "support/io_fixture.h"
#include "video/video_output.h"

namespace koru::test {
namespace {

constexpr uint32_t kChannelBCommand = 0xE98001;
constexpr uint32_t kChannelBData = 0xE98003;
constexpr uint32_t kChannelACommand = 0xE98005;

// Work area words: left, right, X movement, Y movement, cursor X, cursor Y.
constexpr uint32_t kWorkLeft = kMouseWorkArea, kWorkMoveX = kMouseWorkArea + 4, kWorkMoveY = kMouseWorkArea + 6,
                   kWorkCursorX = kMouseWorkArea + 8, kWorkCursorY = kMouseWorkArea + 10;

class MouseTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    mouse_set_work_area(kMouseWorkArea);
    scc_reset();
    saved_display_ = video_output();
    display(768, 512, 4096, 1024);
  }
  void TearDown() override {
    video_output() = saved_display_;
    IoTest::TearDown();
  }
  static void display(int32_t w, int32_t h, int32_t h_scale, int32_t v_scale) {
    VideoOutput& v = video_output();
    v.width = w;
    v.height = h;
    v.h_scale = h_scale;
    v.v_scale = v_scale;
  }
  static void mode(int32_t m) { machine.options.mouse = m; }
  static int16_t word(uint32_t a) { return static_cast<int16_t>(load_be16(machine.ram + a)); }
  static void set_word(uint32_t a, int16_t v) { store_be16(machine.ram + a, static_cast<uint16_t>(v)); }
  static void request_report() {
    bus_write8(kChannelBCommand, 5);
    bus_write8(kChannelBCommand, 0x02);
  }
  // Serves a posted service request 16 as the loop would; true when it armed the SCC's
  // interrupt.
  static bool serve_mouse_request() {
    if (machine.service_requests != service_bit(kServiceMouse)) return false;
    machine.queue.slot[kSlotScc] = 0;
    service_routine();
    return machine.queue.slot[kSlotScc] > 0;
  }

  VideoOutput saved_display_;
};

TEST_F(MouseTest, StepLevelsFromTheStepTable) {
  struct Case {
    int32_t distance, level;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {19, 15}, {-20, -15}, {752, 71}, {900, 71}, {-900, -71}};
  for (const Case& c : cases) EXPECT_EQ(mouse_step_level(c.distance), c.level) << c.distance;
  EXPECT_EQ(mouse_step(15), 18);
  EXPECT_EQ(mouse_step(-4), -5);
  EXPECT_EQ(mouse_step(72), 765);
}

TEST_F(MouseTest, ReportSequenceWithItsInterrupts) {
  for (int32_t m : {1, 2}) {
    SCOPED_TRACE(m);
    mode(m);
    mouse_button(kMouseLeft, true);
    machine.mouse.x = 103;
    set_word(kWorkCursorX, 100);
    machine.mouse.reported_x = 100;
    machine.service_requests = 0;
    request_report();
    ASSERT_TRUE(serve_mouse_request());
    EXPECT_EQ(machine.queue.slot[kSlotScc], static_cast<int64_t>(frame_fraction(machine.queue.cycle_base, 24)));
    // The slot raises the level-5 interrupt.
    machine.queue.next_slot = kSlotScc;
    expire();
    EXPECT_TRUE(machine.cpu.irq.request_mask & (1u << (16 + 5)));
    machine.cpu.irq.request_mask = 0;
    machine.service_requests = 0;

    EXPECT_EQ(bus_read8(kChannelBData), 0x01u);  // status: left down
    EXPECT_TRUE(serve_mouse_request());
    machine.service_requests = 0;
    EXPECT_EQ(bus_read8(kChannelBData), 2u);  // X: distance 3
    EXPECT_TRUE(serve_mouse_request());
    machine.service_requests = 0;
    EXPECT_EQ(bus_read8(kChannelBData), static_cast<uint32_t>(static_cast<uint8_t>(machine.mouse.report_dy)));
    EXPECT_EQ(machine.service_requests, 0u);  // the last byte asks for nothing
    EXPECT_EQ(bus_read8(kChannelBData), 0u);
    EXPECT_EQ(machine.service_requests, 0u);
    mouse_button(kMouseLeft, false);
  }
}

TEST_F(MouseTest, ModeZeroRaisesNoInterrupt) {
  mode(0);
  request_report();
  EXPECT_FALSE(serve_mouse_request());
  bus_read8(kChannelBData);  // the SCC still answers
  EXPECT_FALSE(serve_mouse_request());
}

TEST_F(MouseTest, StatusByteShowsTheButtons) {
  mode(1);
  struct Case {
    bool left, right;
    uint32_t status;
  } cases[] = {{false, false, 0x00}, {true, false, 0x01}, {false, true, 0x02}, {true, true, 0x03}};
  for (const Case& c : cases) {
    mouse_button(kMouseLeft, c.left);
    mouse_button(kMouseRight, c.right);
    request_report();
    EXPECT_EQ(bus_read8(kChannelBData), c.status);
  }
}

TEST_F(MouseTest, ModeOneMeasuresAgainstTheSystemsCursor) {
  mode(1);
  set_word(kWorkCursorX, 100);
  struct Case {
    int16_t x;
    uint32_t byte;
  } cases[] = {{103, 0x02}, {101, 0x00}, {1000, 71}, {80, 0xF1}};
  for (const Case& c : cases) {
    machine.mouse.x = c.x;
    request_report();
    bus_read8(kChannelBData);
    EXPECT_EQ(bus_read8(kChannelBData), c.byte) << c.x;
  }
}

TEST_F(MouseTest, ModeTwoTracksItsOwnCursor) {
  mode(2);
  mouse_move(20, 0);
  EXPECT_EQ(machine.mouse.report_dx, 15);
  EXPECT_EQ(machine.mouse.reported_x, 18);
  request_report();
  bus_read8(kChannelBData);  // the report computes again from the same pointer
  EXPECT_EQ(bus_read8(kChannelBData), 1u);
  EXPECT_EQ(machine.mouse.reported_x, 19);
}

TEST_F(MouseTest, ModeZeroWritesTheWorkArea) {
  mode(0);
  mouse_move(10, 5);
  machine.mouse.reported_x = 10;
  machine.mouse.reported_y = 5;
  mouse_move(300, 5);
  EXPECT_EQ(word(kWorkCursorX), 300);
  EXPECT_EQ(word(kWorkMoveX), 100);  // at most 100 pixels per move
  EXPECT_EQ(machine.mouse.reported_x, 110);
  EXPECT_EQ(word(kWorkMoveY), 0);
  mouse_move(300, 5);
  EXPECT_EQ(word(kWorkMoveX), 100);
  EXPECT_EQ(machine.mouse.reported_x, 210);
  // Outside the 768-pixel picture the pointer keeps its last position, and the cursor
  // word is written with it again.
  set_word(kWorkCursorX, 0);
  mouse_move(800, 600);
  EXPECT_EQ(machine.mouse.x, 300);
  EXPECT_EQ(word(kWorkCursorX), 300);
  EXPECT_EQ(word(kWorkCursorY), 5);
  mouse_button(kMouseLeft, true);
  EXPECT_EQ(word(kWorkLeft), -1);
  EXPECT_EQ(machine.mouse.left, 0);  // the SCC's button words are not used
}

TEST_F(MouseTest, PointerIsMappedWithTheDisplaysScaleFactors) {
  mode(1);
  display(256, 256, 12288, 2048);  // x3 across, x2 down
  mouse_move(300, 301);
  EXPECT_EQ(machine.mouse.x, 100);
  EXPECT_EQ(machine.mouse.y, 150);
  mouse_move(768, 100);  // x' = 256: outside, x stays
  EXPECT_EQ(machine.mouse.x, 100);
  EXPECT_EQ(machine.mouse.y, 50);
  display(256, 256, 0, 2048);  // no picture to map from: ignored
  mouse_move(30, 30);
  EXPECT_EQ(machine.mouse.x, 100);
}

TEST_F(MouseTest, CommandPortsTakeARegisterNumberThenItsData) {
  mode(1);
  struct Case {
    uint32_t port, pointer, data;
    bool starts;
  } cases[] = {{kChannelBCommand, 5, 0x02, true},
               {kChannelBCommand, 5, 0x00, false},
               {kChannelBCommand, 3, 0x02, false},
               {kChannelACommand, 5, 0x02, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.port << " " << c.pointer << " " << c.data);
    machine.service_requests = 0;
    bus_write8(c.port, c.pointer);
    bus_write8(c.port, c.data);
    EXPECT_EQ(machine.service_requests == service_bit(kServiceMouse), c.starts);
  }
  // A value of 32 or more is no register number: the next write is a pointer again.
  machine.service_requests = 0;
  bus_write8(kChannelBCommand, 0x40);
  bus_write8(kChannelBCommand, 5);
  bus_write8(kChannelBCommand, 0x02);
  EXPECT_EQ(machine.service_requests, service_bit(kServiceMouse));
  // Channel A's command port reads 0x24 while register 0 is selected.
  bus_write8(kChannelACommand, 0x00);
  EXPECT_EQ(bus_read8(kChannelACommand), 0x24u);
  bus_write8(kChannelACommand, 0x09);
  EXPECT_EQ(bus_read8(kChannelACommand), 0x00u);
  // A word write reaches the command port as one write; a word read of 0xE98002 is the
  // data read.
  machine.service_requests = 0;
  bus_write16(0xE98000, 0x0005);
  bus_write16(0xE98000, 0x0002);
  EXPECT_EQ(machine.service_requests, service_bit(kServiceMouse));
  EXPECT_EQ(bus_read16(0xE98002), 0x0000u);  // the status byte, no button down
  EXPECT_EQ(machine.scc.report_index, 1);
  EXPECT_EQ(bus_read8(0xE98007), 0u);
}

}  // namespace
}  // namespace koru::test
