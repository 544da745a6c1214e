// Colour conversion, the layer priorities, transparency and the redraw bookkeeping of the
// composition, on small VRAM fixtures.

#include <gtest/gtest.h>

#include "support/video_fixture.h"
#include "video/io_crtc.h"
#include "video/vid_text.h"

namespace koru::test {
namespace {

TEST(ColourTest, NonZeroValuesNeverBecomeHostColourZero) {
  struct Case {
    uint16_t value;
    uint32_t contrast;
    uint16_t rgb555;
    uint16_t rgb565;
  };
  const Case cases[] = {
      {0x0000, 15, 0x0000, 0x0000},  // black stays "nothing"
      {0x0001, 15, 0x8000, 0x0020},  // the intensity bit alone
      {kWhite, 15, 0x7FFF, 0xFFDF}, {0xFFFF, 15, 0xFFFF, 0xFFFF},
      {kRed, 15, 0x7C00, 0xF800},   {kGreen, 15, 0x03E0, 0x07C0},
      {kBlue, 15, 0x001F, 0x001F},  {kWhite, 0, 0x8000, 0x0020},  // contrast 0: every colour is the marker
      {0x0000, 0, 0x0000, 0x0000},  {kWhite, 7, 14 << 10 | 14 << 5 | 14, 14 << 11 | 14 << 6 | 14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert_colour(c.value, c.contrast, false), c.rgb555) << std::hex << c.value << " c" << c.contrast;
    EXPECT_EQ(convert_colour(c.value, c.contrast, true), c.rgb565) << std::hex << c.value << " c" << c.contrast;
  }
}

class ComposeTest : public VideoTest {};

TEST_F(ComposeTest, ContrastWriteRebuildsTheHostColours) {
  set_palette(256, kWhite);
  compose();
  EXPECT_EQ(pixel(0, 0), 0xFFDF);
  bus_write8(0xE8E001, 0);  // contrast 0
  compose(false);           // the rebuild redraws everything by itself
  EXPECT_EQ(pixel(0, 0), 0x0020);
}

TEST_F(ComposeTest, RegisterBlockAnswersThroughout) {
  bus_write16(0xE82500, 0x1234);
  EXPECT_EQ(bus_read16(0xE825FE), 0x1234u);
}

TEST_F(ComposeTest, FifteenBitFormat) {
  setup_frame_buffer(false);
  set_palette(256, kRed);
  compose();
  EXPECT_EQ(pixel(100, 100), 0x7C00);
  EXPECT_EQ(video_output().blend_mask, 0x7BDE);
}

// A text pixel (colour 1, red) and a graphic pixel (code 1, green, page 0) at the same
// place; which one shows follows R1's high byte.
TEST_F(ComposeTest, PriorityOrder) {
  set_memory_mode(0);
  set_palette(257, kRed);
  set_palette(1, kGreen);
  bus_write8(0xE00000, 0x80);   // text pixel (0, 0), plane 0
  bus_write16(0xC00000, 0x01);  // graphic page 0 pixel (0, 0)
  set_vc(5, 0x21);              // text and graphic position 0 on
  struct Case {
    uint8_t r1_high;
    uint16_t shown;
  };
  const Case cases[] = {
      {0x06, host(kRed)},    // S0 T1 G2: text in front
      {0x09, host(kGreen)},  // S0 T2 G1: graphics in front
      {0x3F, host(kRed)},    // all at 3 (= 2): graphics, sprites, then text
      {0x24, host(kGreen)},  // S2 T1 G0: graphics in front
  };
  for (const Case& c : cases) {
    set_vc(2, c.r1_high);
    compose();
    EXPECT_EQ(pixel(0, 0), c.shown) << std::hex << int(c.r1_high);
  }
}

TEST_F(ComposeTest, ColourZeroAndBlackPaletteEntriesAreTransparent) {
  set_memory_mode(0);
  set_vc(2, 0x09);  // graphics in front of text
  set_vc(5, 0x21);
  set_palette(256, kBlue);  // text colour 0 covers the screen
  set_palette(5, 0x0000);   // graphic code 5: black, shows the layer below
  set_palette(6, kGreen);
  bus_write16(0xC00000, 0x05);
  bus_write16(0xC00002, 0x06);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kBlue));
  EXPECT_EQ(pixel(1, 0), host(kGreen));
  EXPECT_EQ(pixel(2, 0), host(kBlue));  // code 0
}

TEST_F(ComposeTest, TextAlone) {
  set_palette(256, kBlue);
  set_palette(257, kRed);
  set_palette(256 + 15, kWhite);
  for (uint32_t p = 0; p < 4; ++p) bus_write8(0xE00000 + p * 0x20000 + 128 * 3 + 1, 0x01);  // (15, 3): colour 15
  bus_write8(0xE00000, 0x40);                                                               // (1, 0): colour 1
  compose();
  EXPECT_EQ(pixel(0, 0), host(kBlue));
  EXPECT_EQ(pixel(1, 0), host(kRed));
  EXPECT_EQ(pixel(15, 3), host(kWhite));
  EXPECT_EQ(pixel(767, 511), host(kBlue));
  // Fine scroll: with R10 = 3 the picture's column 0 shows pixel 3 of the first byte.
  bus_write8(0xE00000, 0x10);
  set_crtc(10, 3);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kRed));
  EXPECT_EQ(pixel(12, 3), host(kWhite));
  // Y scroll moves line 3 to the top.
  set_crtc(11, 3);
  compose();
  EXPECT_EQ(pixel(12, 0), host(kWhite));
}

TEST_F(ComposeTest, TextZeroPixelsOverGraphicsBlendWithAh) {
  set_memory_mode(0);
  set_vc(5, 0x21);  // text in front of graphic page 0
  set_palette(256, kWhite);
  set_palette(2, kRed);
  bus_write16(0xC00000, 0x02);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kRed)) << "transparent text colour 0";
  set_vc(4, 0x40);  // AH: the front graphic page is half-toned too, over black
  compose();
  uint16_t graphic = blend(host(kRed), 0, kBlendMask16);
  EXPECT_EQ(pixel(0, 0), blend(host(kWhite), graphic, kBlendMask16));
  EXPECT_EQ(pixel(1, 0), blend(host(kWhite), 0, kBlendMask16));
}

TEST_F(ComposeTest, LayersOnFromARasterLineOnwards) {
  set_palette(256, kBlue);
  start_raster_log();
  machine.crtc.raster_line = 200;
  set_vc(5, 0x00);  // text off from raster 200
  latch_video_controller();
  machine.video.full_countdown = 1;
  compose_frame(video_output());
  EXPECT_EQ(pixel(5, 199), host(kBlue));
  EXPECT_EQ(pixel(5, 200), 0);
  EXPECT_EQ(pixel(5, 511), 0);
}

// Displays of more than 512 raster lines: 848 output lines of one raster line each, and
// a 31 kHz 256-line mode showing 1000 raster lines on 500 output lines. A write at a
// raster line past 511 takes effect from its own line on.
TEST_F(ComposeTest, RasterLinesPast511TakeTheirOwnValues) {
  set_memory_mode(0);
  set_palette(256, kBlue);
  set_palette(1, kRed);
  for (uint32_t y = 0; y < 512; ++y) bus_write16(0xC00000 + (y * 512 + 10) * 2, 1);  // graphic column 10
  struct Case {
    uint16_t resolution;  // R20 bits 4-2
    uint16_t r07;
    uint32_t raster;
    int32_t line;  // the output line of that raster line
    int32_t lines;
  } cases[] = {{0x14, 848, 600, 600, 848}, {0x10, 1000, 800, 400, 500}};
  for (const Case& c : cases) {
    machine.crtc.reg[20] = static_cast<uint16_t>((machine.crtc.reg[20] & ~0x1Cu) | c.resolution);
    set_crtc(6, 0);
    set_crtc(7, c.r07);
    // The text plane off from the raster line on.
    set_vc(5, 0x20);
    start_frame();
    set_raster_position(c.raster);
    set_vc(5, 0x00);
    machine.video.full_countdown = 1;
    compose_frame(video_output());
    ASSERT_EQ(video_output().height, c.lines);
    EXPECT_EQ(pixel(5, c.line - 1), host(kBlue)) << c.r07;
    EXPECT_EQ(pixel(5, c.line), 0) << c.r07;
    EXPECT_EQ(pixel(5, c.lines - 1), 0) << c.r07;
    // Graphic page 0's X scroll from the raster line on.
    set_vc(5, 0x01);
    start_frame();
    set_raster_position(c.raster);
    bus_write16(0xE80018, 4);
    machine.video.full_countdown = 1;
    compose_frame(video_output());
    EXPECT_EQ(pixel(10, c.line - 1), host(kRed)) << c.r07;
    EXPECT_EQ(pixel(6, c.line), host(kRed)) << c.r07;
    EXPECT_EQ(pixel(6, c.lines - 1), host(kRed)) << c.r07;
    bus_write16(0xE80018, 0);
  }
}

TEST_F(ComposeTest, EveryLayerOffShowsBlack) {
  set_palette(256, kBlue);
  compose();
  set_vc(5, 0x00);
  compose();
  EXPECT_EQ(pixel(300, 300), 0);
}

TEST_F(ComposeTest, OnlyWrittenLinesAreRedrawn) {
  set_palette(256, kBlue);
  compose();
  // The next frame redraws nothing: a pixel changed behind the renderer's back stays.
  picture_row(video_output(), 10)[0] = 0x1234;
  picture_row(video_output(), 20)[0] = 0x1234;
  bus_write8(0xE00000 + 128 * 20, 0x00);  // a write to text line 20
  compose(false);
  EXPECT_EQ(pixel(0, 10), 0x1234);
  EXPECT_EQ(pixel(0, 20), host(kBlue));
  EXPECT_EQ(video_output().dirty_top, 20);
  EXPECT_EQ(video_output().dirty_bottom, 21) << "one past the last changed line";
  compose(false);
  EXPECT_EQ(video_output().dirty_top, video_output().dirty_bottom) << "nothing changed";
}

// With PAL off, a palette write waits for the batch: lines not otherwise redrawn show it
// 29 frames later.
TEST_F(ComposeTest, PaletteWritesAreBatched) {
  machine.options.pal = 0;
  set_palette(256, kBlue);
  compose();
  machine.vc.palette_writes = 0;
  machine.video.holdoff = 0;
  set_palette(256, kRed);
  int frames = 0;
  while (pixel(0, 0) != host(kRed) && frames < 100) {
    palette_refresh_check();
    start_raster_log();
    compose_frame(video_output());
    ++frames;
  }
  EXPECT_EQ(frames, 29);  // the word write counts as two byte writes
  // PAL on: the next frame shows it (unless a full redraw happened within 16 frames).
  machine.options.pal = 1;
  machine.video.holdoff = 0;
  set_palette(256, kGreen);
  palette_refresh_check();
  start_raster_log();
  compose_frame(video_output());
  EXPECT_EQ(pixel(0, 0), host(kGreen));
}

TEST_F(ComposeTest, TextWritesFollowTheAccessControls) {
  uint8_t* t = machine.ram + kTextVramBase;
  t[0x40000] = 0x5A;     // plane 2 at 0xE40000
  set_crtc(21, 0x0130);  // simultaneous access, planes 0 and 1
  bus_write8(0xE40000, 0xFF);
  EXPECT_EQ(t[0], 0xFF);
  EXPECT_EQ(t[0x20000], 0xFF);
  EXPECT_EQ(t[0x40000], 0x5A);

  set_crtc(21, 0x0100);  // simultaneous, no plane: nothing written, nothing marked
  machine.video.text_written[2] = 0;
  bus_write8(0xE00100, 0xFF);
  EXPECT_EQ(t[0x100], 0);
  EXPECT_EQ(machine.video.text_written[2], 0);

  set_crtc(21, 0x0200);  // bit mask: R23's 1 bits keep the old bits
  set_crtc(23, 0xFF00);
  bus_write16(0xE00200, 0xAAAA);
  set_crtc(21, 0x0200);
  t[0x200] = 0xAA;
  t[0x201] = 0xAA;
  bus_write16(0xE00200, 0x1234);
  EXPECT_EQ(t[0x200], 0xAA);
  EXPECT_EQ(t[0x201], 0x34);

  set_crtc(21, 0);
  machine.video.text_written[9] = machine.video.text_written[10] = 0;
  bus_write32(0xE00000 + 9 * 128 + 0x7E, 0x11223344);  // over the end of line 9
  EXPECT_EQ(machine.video.text_written[9], 1);
  EXPECT_EQ(machine.video.text_written[10], 1);
  EXPECT_EQ(bus_read32(0xE00000 + 9 * 128 + 0x7E), 0x11223344u);
}

}  // namespace
}  // namespace koru::test

namespace koru::test {
namespace {

TEST_F(ComposeTest, ScaleRulesOfTheWindowSizeOption) {
  struct Case {
    int32_t crt;
    uint16_t r20;
    uint8_t port7;
    int32_t w, h;
    int32_t h_scale, v_scale;
  };
  const Case cases[] = {
      {0, 0x0000, 0, 256, 256, 8192, 2048},                                         // 256 x 256 shows as 512 x 512
      {0, 0x0016, 0, 768, 512, 4096, 1024},  {0, 0x0001, 0, 256, 256, 8192, 2048},  // 512-dot mode narrower than 384
      {0, 0x0001, 0, 512, 256, 4096, 2048},  {1, 0x0001, 0, 512, 256, 5120, 2048},  // x 1.25
      {1, 0x0000, 0, 256, 256, 10240, 2048}, {1, 0x0015, 2, 512, 512, 8192, 1024},  // resolution code 5
      {2, 0x0000, 0, 256, 256, 4096, 1024},                                         // pixel for pixel
  };
  VideoOutput& out = video_output();
  for (const Case& c : cases) {
    machine.options.crt = c.crt;
    machine.crtc.reg[20] = c.r20;
    machine.system_port.reg[7] = c.port7;
    compute_scale(out, c.w, c.h);
    EXPECT_EQ(out.h_scale, c.h_scale) << "CRT " << c.crt << " R20 " << std::hex << c.r20;
    EXPECT_EQ(out.v_scale, c.v_scale) << "CRT " << c.crt << " R20 " << std::hex << c.r20;
  }
}

TEST_F(ComposeTest, GeometryAndClientSize) {
  machine.options.crt = 0;
  machine.crtc.reg[20] = 0x0010;  // 31 kHz, 256 lines: 512 raster lines give 256 output lines
  machine.crtc.reg[2] = 10;
  machine.crtc.reg[3] = 42;  // 256 pixels
  set_palette(256, kBlue);
  VideoOutput& out = video_output();
  out.client_width = out.client_height = 0;
  start_frame();
  machine.video.full_countdown = 1;
  EXPECT_TRUE(draw_frame_composition());
  EXPECT_EQ(out.width, 256);
  EXPECT_EQ(out.height, 256);
  EXPECT_EQ(out.client_width, 512);
  EXPECT_EQ(out.client_height, 512);
  EXPECT_EQ(pixel(255, 255), host(kBlue));
  EXPECT_FALSE(draw_frame_composition()) << "the size did not change";
}

TEST_F(ComposeTest, GraphicXScrollFromARasterLineOn) {
  set_memory_mode(0);
  set_vc(5, 0x01);
  set_palette(1, kRed);
  for (uint32_t y = 0; y < 512; ++y) bus_write16(0xC00000 + (y * 512 + 10) * 2, 1);  // column 10
  start_frame();
  machine.crtc.raster_line = 100;
  bus_write16(0xE80018, 4);  // R12: page 0 X scroll 4 from raster 100
  machine.video.full_countdown = 1;
  compose_frame(video_output());
  EXPECT_EQ(pixel(10, 99), host(kRed));
  EXPECT_EQ(pixel(6, 99), 0);
  EXPECT_EQ(pixel(6, 100), host(kRed));
  EXPECT_EQ(pixel(6, 511), host(kRed));
}

}  // namespace
}  // namespace koru::test
