// The renderers' SSSE3 rows against their plain loops: the same pseudo-random screens,
// composed both ways, give the same frame buffer, the same line flags and the same
// zero-colour marks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/video_fixture.h"
#include "video/pixel_simd.h"

namespace koru::test {
namespace {

class SimdRowsTest : public VideoTest {
 protected:
  void TearDown() override {
    set_pixel_simd(true);
    VideoTest::TearDown();
  }
  uint32_t seed = 0x9E3779B9;
  uint32_t random() {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  }
  // Most codes non-zero, some zero, some of host colour 0.
  void fill_screen() {
    for (uint32_t i = 0; i < 512; ++i) set_palette(i, (random() % 7) ? (random() & 0xFFFF) | 2 : 0);
    for (uint32_t a = 0xE00000; a < 0xE80000; a += 2) bus_write16(a, (random() & 3) ? random() & 0xFFFF : 0);
    for (uint32_t a = 0xC00000; a < 0xE00000; a += 2) bus_write16(a, (random() & 7) ? random() & 0x0F : 0);
    for (uint32_t a = 0xEB8000; a < 0xEC0000; a += 2) bus_write16(a, (random() & 3) ? random() & 0xFFFF : 0);
    for (uint32_t n = 0; n < 128; ++n) {
      bus_write16(0xEB0000 + 8 * n, random() % 800);
      bus_write16(0xEB0002 + 8 * n, random() % 540);
      bus_write16(0xEB0004 + 8 * n, random() & 0xCFFF);
      bus_write16(0xEB0006 + 8 * n, random() & 3);
    }
    bus_write16(0xEB080C, 4);
    bus_write16(0xEB080E, 0);
    for (uint32_t r : {10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u})
      set_crtc(static_cast<int>(r), random() & 0x3FF);
    bus_write16(0xEB0800, random() & 0x3FF);
    bus_write16(0xEB0802, random() & 0x3FF);
    bus_write16(0xEB0804, random() & 0x3FF);
    bus_write16(0xEB0806, random() & 0x3FF);
  }

  struct Result {
    std::vector<uint16_t> pixels;
    std::vector<uint8_t> text_content, graphic_content;
    uint8_t graphic_zero, sprite_zero;
  };
  // Composes the same screen twice (the second frame sees the first's zero-colour marks).
  Result frames() {
    compose();
    compose();
    Result r;
    // The picture only: the border holds whatever sprites hanging off the edges left there.
    for (int32_t y = 0; y < video_output().height; ++y) {
      const uint16_t* row = picture_row(video_output(), y);
      r.pixels.insert(r.pixels.end(), row, row + video_output().width);
    }
    r.text_content.assign(machine.video.text_content, machine.video.text_content + kTextLines);
    r.graphic_content.assign(machine.video.graphic_content, machine.video.graphic_content + kGraphicLineFlags);
    r.graphic_zero = machine.video.graphic_zero_seen;
    r.sprite_zero = machine.video.sprite_zero_seen;
    return r;
  }
  void expect_same_both_ways(const char* what) {
    VideoState saved = machine.video;
    set_pixel_simd(true);
    Result simd = frames();
    machine.video = saved;
    set_pixel_simd(false);
    Result plain = frames();
    size_t differ = 0;
    for (size_t i = 0; i < plain.pixels.size(); ++i) differ += plain.pixels[i] != simd.pixels[i];
    EXPECT_EQ(differ, 0u) << what;
    EXPECT_EQ(plain.text_content, simd.text_content) << what;
    EXPECT_EQ(plain.graphic_content, simd.graphic_content) << what;
    EXPECT_EQ(plain.graphic_zero, simd.graphic_zero) << what;
    EXPECT_EQ(plain.sprite_zero, simd.sprite_zero) << what;
  }
};

TEST_F(SimdRowsTest, SameFramesAsThePlainLoops) {
  if (!pixel_simd_enabled()) GTEST_SKIP() << "this host has no SSSE3 rows";
  set_memory_mode(0);
  fill_screen();
  struct Case {
    const char* what;
    uint8_t r1_high, r2_high, r2_low;
    uint16_t bg_control, resolution;
  };
  const Case cases[] = {
      {"text opaque behind four pages", 0x24, 0x00, 0x2F, 0x0000, 0x05},
      {"text over four pages", 0x06, 0x00, 0x2F, 0x0000, 0x05},
      {"text half-tone over pages", 0x06, 0x40, 0x2F, 0x0000, 0x05},
      {"two pages, text behind", 0x09, 0x00, 0x25, 0x0000, 0x05},
      {"sprites and both BG, 8 x 8 tiles", 0x06, 0x00, 0x6F, 0x0219, 0x04},
      {"sprites and BG0, 16 x 16 tiles", 0x06, 0x00, 0x6F, 0x0203, 0x05},
      {"sprites first", 0x09, 0x00, 0x4F, 0x0209, 0x04},
  };
  for (const Case& c : cases) {
    set_vc(2, c.r1_high);
    set_vc(4, c.r2_high);
    set_vc(5, c.r2_low);
    bus_write16(0xEB0808, c.bg_control);
    bus_write16(0xEB0810, c.resolution);
    expect_same_both_ways(c.what);
  }
}

// Without any code of host colour 0 the rows skip the zero-colour marks: the same frames.
TEST_F(SimdRowsTest, SameFramesWithoutHostColourZero) {
  if (!pixel_simd_enabled()) GTEST_SKIP() << "this host has no SSSE3 rows";
  set_memory_mode(0);
  fill_screen();
  for (uint32_t i = 0; i < 512; ++i) set_palette(i, (random() & 0xFFFF) | 2);
  set_vc(4, 0x00);
  bus_write16(0xEB0810, 0x04);
  const struct {
    const char* what;
    uint8_t r1_high, r2_low;
    uint16_t bg_control;
  } cases[] = {
      {"text behind four pages", 0x24, 0x2F, 0x0000},
      {"both BG, 8 x 8 tiles", 0x06, 0x6F, 0x0219},
      {"BG0, 8 x 8 tiles", 0x06, 0x6F, 0x0209},
  };
  for (const auto& c : cases) {
    set_vc(2, c.r1_high);
    set_vc(5, c.r2_low);
    bus_write16(0xEB0808, c.bg_control);
    expect_same_both_ways(c.what);
  }
}

// The 65536-colour page: opaque, under half-tone, and with B/P (odd codes blended, even
// ones opaque), its lines cut where the scrolled page wraps.
TEST_F(SimdRowsTest, SameFullColourFramesAsThePlainLoops) {
  if (!pixel_simd_enabled()) GTEST_SKIP() << "this host has no SSSE3 rows";
  set_memory_mode(0);
  fill_screen();
  set_memory_mode(3);
  set_vc(1, 3);
  set_vc(2, 0x24);
  set_vc(5, 0x2F);
  const struct {
    const char* what;
    uint8_t r2_high;
  } cases[] = {{"65536 colours", 0x00}, {"65536 colours half-tone", 0x40}, {"65536 colours half-tone B/P", 0x44}};
  for (const auto& c : cases) {
    set_vc(4, c.r2_high);
    expect_same_both_ways(c.what);
    EXPECT_NE(std::string(machine.video.layer_text).find("G16(1)"), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace koru::test
