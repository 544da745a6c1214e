// The graphic planes: the byte view and the 65536-colour view of one store, the
// conversion between memory modes, fast clear, half-tone, special priority and the
// zero-colour mode.

#include <gtest/gtest.h>

#include "support/video_fixture.h"

namespace koru::test {
namespace {

class GraphicTest : public VideoTest {
 protected:
  // Page p's pixel (x, y) in the 16-colour mode, through the bus.
  static void put16(uint32_t page, uint32_t x, uint32_t y, uint32_t code) {
    bus_write16(0xC00000 + page * 0x80000 + (y * 512 + x) * 2, code);
  }
  static uint32_t get16(uint32_t page, uint32_t x, uint32_t y) {
    return bus_read16(0xC00000 + page * 0x80000 + (y * 512 + x) * 2);
  }
};

TEST_F(GraphicTest, ByteViewStoresTheLowByte) {
  set_memory_mode(0);
  set_vc(5, 0x01);
  set_palette(0xB, kRed);
  bus_write8(0xC00001, 0xAB);
  bus_write8(0xC00002, 0xCD);  // even address: not stored
  EXPECT_EQ(bus_read8(0xC00000), 0xABu);
  EXPECT_EQ(bus_read8(0xC00001), 0xABu);
  EXPECT_EQ(bus_read16(0xC00002), 0u);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kRed));

  set_memory_mode(1);  // 256 colours: 0xD00000 and above are unmapped
  EXPECT_TRUE(faults([] { bus_write8(0xD00001, 1); }));
  EXPECT_FALSE(faults([] { bus_write8(0xC80001, 1); }));
  set_memory_mode(3);  // 65536 colours: only 0xC00000-0xC7FFFF
  EXPECT_TRUE(faults([] { bus_read16(0xC80000); }));
  bus_write16(0xC00010, 0x1234);
  EXPECT_EQ(bus_read8(0xC00010), 0x12u);
  EXPECT_EQ(bus_read8(0xC00011), 0x34u);
}

TEST_F(GraphicTest, ModeConversionKeepsThePicture) {
  set_memory_mode(0);
  for (uint32_t p = 0; p < 4; ++p) put16(p, 0, 0, p + 1);
  set_memory_mode(3);
  EXPECT_EQ(bus_read16(0xC00000), 0x4321u);
  set_memory_mode(0);
  for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(get16(p, 0, 0) & 0xF, p + 1) << p;
  EXPECT_EQ(get16(0, 0, 0), 0x21u);  // pages 0 and 2 hold both nibbles
  EXPECT_EQ(get16(2, 0, 0), 0x43u);
  set_memory_mode(1);
  EXPECT_EQ(bus_read16(0xC00000), 0x21u);
  EXPECT_EQ(bus_read16(0xC80000), 0x43u);
  set_memory_mode(4);  // the 1024 page's quadrants are the four nibbles
  EXPECT_EQ(bus_read16(0xC00000) & 0xF, 1u);
  EXPECT_EQ(bus_read16(0xC00000 + 512 * 2) & 0xF, 2u);
  EXPECT_EQ(bus_read16(0xC00000 + 512 * 2048) & 0xF, 3u);
  EXPECT_EQ(bus_read16(0xC00000 + 512 * 2048 + 512 * 2) & 0xF, 4u);
  set_memory_mode(3);
  EXPECT_EQ(bus_read16(0xC00000), 0x4321u);
}

TEST_F(GraphicTest, FastClearFromTheYScrollWrapping) {
  set_memory_mode(0);
  for (uint32_t p = 0; p < 4; ++p) {
    for (uint32_t y : {0u, 243u, 244u, 499u, 500u, 511u, 300u}) put16(p, 7, y, 9);
  }
  set_crtc(13, 500);
  set_crtc(17, 300);
  set_crtc(20, static_cast<uint16_t>(machine.crtc.reg[20] & ~0x04));  // 256 lines
  set_crtc(21, 0x5);
  bus_write8(0xE80481, 0x02);
  // Page 0: lines 500-511 and 0-243.
  EXPECT_EQ(get16(0, 7, 500), 0u);
  EXPECT_EQ(get16(0, 7, 511), 0u);
  EXPECT_EQ(get16(0, 7, 0), 0u);
  EXPECT_EQ(get16(0, 7, 243), 0u);
  EXPECT_EQ(get16(0, 7, 244), 9u);
  EXPECT_EQ(get16(0, 7, 499), 9u);
  // Page 2: 256 lines from R17 = 300, up to 43 after wrapping.
  EXPECT_EQ(get16(2, 7, 300), 0u);
  EXPECT_EQ(get16(2, 7, 0), 0u);
  EXPECT_EQ(get16(2, 7, 243), 9u);
  EXPECT_EQ(get16(2, 7, 244), 9u);
  // Pages 1 and 3 are not selected.
  EXPECT_EQ(get16(1, 7, 500), 9u);
  EXPECT_EQ(get16(3, 7, 0), 9u);
}

TEST_F(GraphicTest, PagesInPriorityOrderWithScroll) {
  set_memory_mode(0);
  set_vc(5, 0x03);
  set_vc(3, 0xE1);  // position 0: page 1, position 1: page 0
  set_palette(1, kRed);
  set_palette(2, kGreen);
  put16(0, 0, 0, 1);
  put16(1, 0, 0, 2);
  put16(0, 5, 0, 1);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kGreen));
  EXPECT_EQ(pixel(5, 0), host(kRed));
  EXPECT_EQ(pixel(6, 0), 0);  // palette entry 0 (black) fills behind
  // Page 0's X scroll: the page wraps at 512.
  set_crtc(12, 5);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kGreen));
  EXPECT_EQ(pixel(507, 0), host(kRed));  // page 0's column 0
  EXPECT_EQ(pixel(1, 0), 0);
}

TEST_F(GraphicTest, HalfToneOfTheFrontPage) {
  set_memory_mode(0);
  set_vc(5, 0x03);
  set_palette(2, kRed);    // front page 0
  set_palette(4, kGreen);  // page 1 behind
  for (uint32_t x = 0; x < 4; ++x) put16(1, x, 0, 4);
  put16(0, 0, 0, 2);
  put16(0, 1, 0, 3);  // odd: looked up as 2
  uint16_t behind = host(kGreen), front = host(kRed);
  set_vc(4, 0x40);  // AH, B/P clear: every pixel of the page blends, code 0 too
  compose();
  EXPECT_EQ(pixel(0, 0), blend(front, behind, kBlendMask16));
  EXPECT_EQ(pixel(1, 0), blend(front, behind, kBlendMask16));
  EXPECT_EQ(pixel(2, 0), blend(0, behind, kBlendMask16));
  set_vc(4, 0x44);  // B/P: code 0 transparent, odd codes blend, even ones opaque
  compose();
  EXPECT_EQ(pixel(0, 0), front);
  EXPECT_EQ(pixel(1, 0), blend(front, behind, kBlendMask16));
  EXPECT_EQ(pixel(2, 0), behind);
}

TEST_F(GraphicTest, SixtyFourKColoursUseTheColourTable) {
  set_memory_mode(3);
  set_vc(1, 3);  // the latched R0 must say 65536 colours as well
  set_vc(5, 0x0F);
  bus_write16(0xC00000, kRed);
  bus_write16(0xC00002, 0x0001);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kRed));
  EXPECT_EQ(pixel(1, 0), 0x0020);
  EXPECT_EQ(pixel(2, 0), 0);
  set_vc(1, 0);
  compose();
  EXPECT_EQ(pixel(0, 0), 0) << "R0 not in the 65536-colour mode: nothing drawn";
}

TEST_F(GraphicTest, TwoHundredFiftySixColourPages) {
  set_memory_mode(1);
  set_vc(5, 0x0F);
  set_vc(3, 0x20);  // page 1 behind (position 1), page 0 in front
  set_palette(0x8C, kRed);
  set_palette(0x41, kGreen);
  bus_write16(0xC00000, 0x8C);  // page 0 pixel (0, 0)
  bus_write16(0xC80000, 0x41);  // page 1 pixel (0, 0)
  bus_write16(0xC80002, 0x41);  // page 1 pixel (1, 0)
  compose();
  EXPECT_EQ(pixel(0, 0), host(kRed));
  EXPECT_EQ(pixel(1, 0), host(kGreen));
  EXPECT_EQ(pixel(2, 0), 0);
}

TEST_F(GraphicTest, ThousandTwentyFourPageDrawsCodeZeroWhenItsColourIsNotBlack) {
  set_memory_mode(4);
  set_vc(5, 0x10);
  set_palette(0, kBlue);
  set_palette(3, kRed);
  bus_write16(0xC00000 + (5 * 1024 + 700) * 2, 3);  // pixel (700, 5) of the 1024 x 1024 page
  compose();
  EXPECT_EQ(pixel(700, 5), host(kRed));
  EXPECT_EQ(pixel(701, 5), host(kBlue));
  set_crtc(12, 700);  // X scroll within the 1024-pixel page
  set_crtc(13, 5);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kRed));
}

TEST_F(GraphicTest, ZeroColourModeShowsTheLayerBelowAllPages) {
  set_memory_mode(0);
  set_vc(2, 0x09);  // graphics in front of text
  set_vc(5, 0x23);
  set_palette(256, kBlue);
  set_palette(5, 0x0000);
  set_palette(6, kGreen);
  put16(0, 0, 0, 5);
  put16(1, 0, 0, 6);
  compose();
  EXPECT_EQ(pixel(0, 0), host(kGreen)) << "code 5 of host colour 0 shows the page behind";
  compose();
  EXPECT_EQ(pixel(0, 0), host(kBlue)) << "from the next frame: the layer below all pages";
  machine.options.gpriority = 0;
  compose();
  compose();
  EXPECT_EQ(pixel(0, 0), host(kGreen));
}

}  // namespace
}  // namespace koru::test
