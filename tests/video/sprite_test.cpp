// Sprites and BG: placement, flips and priorities of the sprites, the BG tiles and their
// scroll, per-raster BG control, sprite-table splits, and the special priority of the
// graphics over the sprites.

#include <gtest/gtest.h>

#include "support/video_fixture.h"
#include "video/io_crtc.h"

namespace koru::test {
namespace {

class SpriteTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    set_vc(5, 0x40);                    // sprites on, text off
    bus_write16(0xEB080C, 4);           // R02 + 4: sprite X 16 is the picture's column 0
    bus_write16(0xEB080E, 0);           // R06
    bus_write16(0xEB0810, 0x05);        // 512 x 512
    bus_write16(0xEB0808, 0x0200);      // sprite/BG display on
    set_palette(256 + 1, kRed);         // block 0, colour 1
    set_palette(256 + 16 + 1, kGreen);  // block 1, colour 1
    // 8 x 8 pattern 4 (the top-left part of 16 x 16 pattern 1): one pixel at (0, 0).
    bus_write16(0xEB8000 + 4 * 32, 0x1000);
  }
  static void put_sprite(uint32_t n, uint16_t x, uint16_t y, uint16_t pattern, uint16_t priority) {
    uint32_t a = 0xEB0000 + 8 * n;
    bus_write16(a, x);
    bus_write16(a + 2, y);
    bus_write16(a + 4, pattern);
    bus_write16(a + 6, priority);
  }
  // 256 wide (8 x 8 tiles); BG0's column 0 holds pattern 2 on every row of the plane,
  // and pattern 2 has its first four pixels set on every row.
  static void bg0_left_column() {
    bus_write16(0xEB0810, 0x04);
    for (uint32_t r = 0; r < 8; ++r) bus_write16(0xEB8000 + 2 * 32 + 4 * r, 0x1111);
    for (uint32_t row = 0; row < 64; ++row) bus_write16(0xEBC000 + row * 128, 0x0002);
  }
};

TEST_F(SpriteTest, PlacementAndFlips) {
  struct Case {
    uint16_t pattern;
    int32_t x, y;
  };
  const Case cases[] = {
      {0x0001, 0, 0},    // plain: the pattern's pixel (0, 0)
      {0x4001, 15, 0},   // horizontal flip
      {0x8001, 0, 15},   // vertical flip
      {0xC001, 15, 15},  // both
  };
  for (const Case& c : cases) {
    put_sprite(0, 16 + 100, 16 + 50, c.pattern, 3);
    compose();
    EXPECT_EQ(pixel(100 + c.x, 50 + c.y), host(kRed)) << std::hex << c.pattern;
    EXPECT_EQ(pixel(100 + 15 - c.x, 50 + 15 - c.y), 0) << std::hex << c.pattern;
  }
  put_sprite(0, 16, 16, 0x0001, 3);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kRed)) << "X = Y = 16 is the picture's top-left corner";
}

TEST_F(SpriteTest, PriorityWordAndEntryOrder) {
  put_sprite(0, 16, 16, 0x0001, 0);  // priority 0: never shown
  compose();
  EXPECT_EQ(pixel(0, 0), 0);
  put_sprite(0, 16, 16, 0x0001, 3);
  put_sprite(1, 16, 16, 0x0101, 3);  // palette block 1
  compose();
  EXPECT_EQ(pixel(0, 0), host(kRed)) << "sprite 0 covers sprite 1";
  put_sprite(0, 16, 16, 0x0001, 1);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kGreen)) << "priority 3 is drawn after priority 1";
}

TEST_F(SpriteTest, BgTilesScrollAndPages) {
  bus_write16(0xEB0810, 0x04);                 // 256 wide: 8 x 8 tiles, both BG planes possible
  bus_write16(0xEB8000 + 2 * 32, 0x1000);      // pattern 2: pixel (0, 0)
  bus_write16(0xEB8000 + 3 * 32 + 6, 0x0001);  // pattern 3: pixel (7, 1)
  bus_write16(0xEBC000, 0x0002);               // BG page 0, tile (0, 0): pattern 2
  bus_write16(0xEBC002, 0x0103);               // tile (0, 1): pattern 3, block 1
  bus_write16(0xEBE000, 0x0003);               // BG page 1, tile (0, 0)
  bus_write16(0xEB0808, 0x0201);               // BG0 on, data page 0
  compose();
  EXPECT_EQ(pixel(0, 0), host(kRed));
  EXPECT_EQ(pixel(15, 1), host(kGreen));
  bus_write16(0xEB0800, 8);  // BG0 X scroll by one tile
  compose();
  EXPECT_EQ(pixel(7, 1), host(kGreen));
  EXPECT_EQ(pixel(0, 0), 0);
  bus_write16(0xEB0800, 0);
  bus_write16(0xEB0808, 0x0203);  // data page 1
  compose();
  EXPECT_EQ(pixel(7, 1), host(kRed));
  EXPECT_EQ(pixel(0, 0), 0);
  // BG1 is shown only on a 256-pixel sprite screen.
  bus_write16(0xEB0808, 0x0208);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kRed));
  bus_write16(0xEB0810, 0x05);
  compose();
  EXPECT_EQ(pixel(0, 0), 0);
}

TEST_F(SpriteTest, BgControlFromARasterLineOn) {
  bg0_left_column();
  bus_write16(0xEB0808, 0x0201);
  start_frame();
  machine.crtc.raster_line = 100;
  bus_write8(0xEB0809, 0x00);  // BG0 off from raster 100
  machine.video.full_countdown = 1;
  compose_frame(video_output());
  EXPECT_EQ(pixel(0, 99), host(kRed));
  EXPECT_EQ(pixel(0, 100), 0);
  EXPECT_EQ(pixel(0, 300), 0);
}

// The video controller's sprite switch (R2 low byte bit 6) hides sprites and BG from its
// raster line on, as BG control bit 9 does.
TEST_F(SpriteTest, SpriteSwitchesOfTheVideoControllerAndTheSpriteController) {
  bg0_left_column();
  for (uint32_t r = 0; r < 8; ++r) bus_write16(0xEB8000 + 4 * 32 + 4 * r, 0x1000);
  bus_write16(0xEB0808, 0x0201);
  put_sprite(0, 16 + 100, 16 + 90, 0x0001, 3);  // a column at x 100, rows 90-97
  put_sprite(1, 16 + 100, 16 + 300, 0x0001, 3);
  struct Case {
    uint8_t r2_low;
    uint16_t bg_control;
  } offs[] = {{0x00, 0x0201}, {0x40, 0x0001}};
  for (const auto& off : offs) {
    start_frame();
    machine.crtc.raster_line = 200;
    set_vc(5, off.r2_low);
    bus_write16(0xEB0808, off.bg_control);
    machine.video.full_countdown = 1;
    compose_frame(video_output());
    EXPECT_EQ(pixel(0, 199), host(kRed)) << int{off.r2_low};
    EXPECT_EQ(pixel(100, 90), host(kRed)) << int{off.r2_low};
    EXPECT_EQ(pixel(0, 200), 0) << int{off.r2_low};
    EXPECT_EQ(pixel(100, 300), 0) << int{off.r2_low};
    set_vc(5, 0x40);
    bus_write16(0xEB0808, 0x0201);
  }
  // Off for the whole frame: nothing of the layer is drawn.
  set_vc(5, 0x00);
  compose();
  EXPECT_EQ(pixel(0, 0), 0);
  EXPECT_EQ(pixel(100, 90), 0);
}

// BG scroll and control written at raster lines past 511 (a 31 kHz 256-line mode showing
// 1000 raster lines on 500 output lines) take effect from their own lines on.
TEST_F(SpriteTest, BgValuesOfRasterLinesPast511) {
  machine.crtc.reg[20] = static_cast<uint16_t>((machine.crtc.reg[20] & ~0x1Cu) | 0x10);
  set_crtc(7, 1000);
  bg0_left_column();
  bus_write16(0xEB0808, 0x0201);
  start_frame();
  set_raster_position(600);
  bus_write16(0xEB0800, 508);  // BG0 four pixels to the right from output line 300
  set_raster_position(800);
  bus_write16(0xEB0808, 0x0200);  // BG0 off from output line 400
  machine.video.full_countdown = 1;
  compose_frame(video_output());
  ASSERT_EQ(video_output().height, 500);
  EXPECT_EQ(pixel(0, 299), host(kRed));
  EXPECT_EQ(pixel(0, 300), 0);
  EXPECT_EQ(pixel(4, 300), host(kRed));
  EXPECT_EQ(pixel(4, 399), host(kRed));
  EXPECT_EQ(pixel(4, 400), 0);
}

// Two raster interrupts that each rewrite the sprite table: three snapshots, each drawn
// on its own lines only.
TEST_F(SpriteTest, SplitsGiveEachLineItsTable) {
  for (uint32_t r = 0; r < 8; ++r) bus_write16(0xEB8000 + 4 * 32 + 4 * r, 0x1000);  // a column
  put_sprite(0, 16, 16 + 10, 0x0001, 3);                                            // row 10: the first table
  put_sprite(1, 16 + 20, 16 + 150, 0x0001, 3);
  start_frame();
  sprite_raster_interrupt(100);
  machine.crtc.raster_line = 100;
  put_sprite(0, 16, 16 + 200, 0x0001, 3);  // from line 100: sprite 0 at row 200
  put_sprite(1, 16 + 20, 16 + 50, 0x0001, 3);
  sprite_raster_interrupt(300);
  machine.crtc.raster_line = 300;
  put_sprite(0, 16 + 40, 16 + 400, 0x0001, 3);  // from line 300
  sprite_display_end(511);
  EXPECT_EQ(machine.sprite.split_count, 3u);
  machine.video.full_countdown = 1;
  compose_frame(video_output());
  EXPECT_EQ(pixel(0, 10), host(kRed));
  EXPECT_EQ(pixel(20, 150), 0) << "the first table holds only above line 100";
  EXPECT_EQ(pixel(20, 50), 0) << "the second table holds only from line 100";
  EXPECT_EQ(pixel(0, 200), host(kRed));
  EXPECT_EQ(pixel(40, 400), host(kRed));
}

TEST_F(SpriteTest, SeventeenthSplitIsNotRecorded) {
  start_frame();
  for (uint32_t k = 1; k <= 17; ++k) {
    sprite_raster_interrupt(10 * k);
    machine.crtc.raster_line = 10 * k;
    put_sprite(0, 16, static_cast<uint16_t>(16 + 10 * k), 0x0001, 3);
  }
  EXPECT_EQ(machine.sprite.split_count, 16u);
  EXPECT_EQ(bus_read16(0xEB0002), 16u + 170u) << "the write went to the live table";
}

TEST_F(SpriteTest, SpecialPriorityBringsOddGraphicCodesOverSprites) {
  set_memory_mode(0);
  set_vc(5, 0x48);  // sprites and graphic position 3
  set_vc(2, 0x02);  // S0 T0 G2: graphics behind the sprites
  set_vc(3, 0x00);  // page 0 everywhere
  set_palette(3, kBlue);
  set_palette(2, kGreen);
  bus_write16(0xC00000, 0x03);  // odd code under the sprite
  bus_write16(0xC00002, 0x02);
  for (uint32_t r = 0; r < 8; ++r) bus_write16(0xEB8000 + 4 * 32 + 4 * r, 0x1100);
  put_sprite(0, 16, 16, 0x0001, 3);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kRed));
  set_vc(4, 0x14);  // EXON and B/P
  compose();
  EXPECT_EQ(pixel(0, 0), host(kBlue));
  EXPECT_EQ(pixel(1, 0), host(kRed)) << "even codes stay behind";
}

TEST_F(SpriteTest, HostSwitchesHideTheLayer) {
  put_sprite(0, 16, 16, 0x0001, 3);
  machine.options.display_off[kHideSprites] = 1;
  compose();
  EXPECT_EQ(pixel(0, 0), 0);
}

}  // namespace
}  // namespace koru::test
