// The text screen read back: cells of the text plane matched exactly against the glyphs
// of the CG ROM in use, half- and full-width, in any one plane or all of them, straight
// or in reverse video.

#include "script/screen_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/cgrom.h"
#include "support/io_fixture.h"
#include "video/vid_text.h"

namespace koru::test {
namespace {

constexpr uint32_t kHalfSet = kCgRomAddress + 0x3A800;

class ScreenTextTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    // A font of made-up glyphs, every one different: a half-width glyph holds its code,
    // a full-width one its index in both halves.
    for (uint32_t code = 0; code < 256; ++code) {
      uint8_t* g = machine.ram + kHalfSet + code * 16;
      g[0] = static_cast<uint8_t>(code);
      g[1] = 0x81;
      g[15] = 0x18;
    }
    for (uint32_t i = 0; i < 7238; ++i) {
      uint8_t* g = machine.ram + kCgRomAddress + i * 32;
      g[0] = static_cast<uint8_t>(i >> 8 | 0x40);
      g[1] = static_cast<uint8_t>(i);
      g[2] = 0x5A;
      g[3] = 0xA5;
    }
    std::memset(machine.ram + kTextVramBase, 0, 0x80000);
  }

  static uint32_t glyph_of(uint32_t sjis) {
    for (int i = 0; i < 7238; ++i) {
      if (full_width_code(i) == sjis) return static_cast<uint32_t>(i);
    }
    ADD_FAILURE() << "no glyph for " << sjis;
    return 0;
  }

  // The 16 rows of one cell into `plane` (0-3) at a row and column of cells.
  static void put(int plane, int row, int column, const uint8_t* rows, bool inverted = false) {
    for (int line = 0; line < 16; ++line) {
      uint8_t b = rows ? rows[line] : 0xFF;
      machine.ram[kTextVramBase + static_cast<uint32_t>(plane) * 0x20000 +
                  static_cast<uint32_t>(row * 16 + line) * 128 + static_cast<uint32_t>(column)] =
          static_cast<uint8_t>(inverted ? ~b : b);
    }
  }
  static void put_half(int plane, int row, int column, uint8_t code, bool inverted = false) {
    put(plane, row, column, machine.ram + kHalfSet + code * 16u, inverted);
  }
  static void put_full(int plane, int row, int column, uint32_t sjis, bool inverted = false) {
    const uint8_t* g = machine.ram + kCgRomAddress + glyph_of(sjis) * 32;
    uint8_t left[16], right[16];
    for (int r = 0; r < 16; ++r) {
      left[r] = g[2 * r];
      right[r] = g[2 * r + 1];
    }
    put(plane, row, column, left, inverted);
    put(plane, row, column + 1, right, inverted);
  }
};

TEST_F(ScreenTextTest, ReadsHalfAndFullWidthInEveryColourAndInReverse) {
  // Row 0: A, 漢 (Shift JIS 8ABF), half-width katakana ｱ (B1), ＡＢ full-width, all in plane 0.
  put_half(0, 0, 0, 'A');
  put_full(0, 0, 1, 0x8ABF);
  put_half(0, 0, 3, 0xB1);
  put_full(0, 0, 4, 0x8260);
  put_full(0, 0, 6, 0x8261);
  // Row 1: a coloured line (plane 2 alone), then one in reverse video, a blank between.
  put_half(2, 1, 0, 'x');
  put_full(2, 1, 1, 0x82A0);  // あ
  put_half(0, 1, 4, 'R', true);
  put_full(0, 1, 5, 0x8341, true);  // ア
  // Row 2: the cursor's block (plane 0) over a character of plane 1.
  put_half(1, 2, 0, '>');
  put(0, 2, 0, nullptr);
  put_half(1, 2, 1, 'k');
  // Row 3: no glyph at all, then a character again.
  const uint8_t noise[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  put(0, 3, 0, noise);
  put_half(0, 3, 1, 'z');

  std::vector<std::string> lines = screen_text_lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "A漢ｱＡＢ");
  EXPECT_EQ(lines[1], "xあ Rア");
  EXPECT_EQ(lines[2], ">k");
  EXPECT_EQ(lines[3], "\xEF\xBF\xBDz");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(screen_text(), "A漢ｱＡＢ\nxあ Rア\n>k\n\xEF\xBF\xBDz\n");
  int row = -1, column = -1;
  ASSERT_TRUE(screen_find("ｱＡ", row, column));
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 3) << "columns count cells: 漢 takes two";
  EXPECT_TRUE(screen_shows("Rア"));
  EXPECT_FALSE(screen_shows("AB"));
}

TEST_F(ScreenTextTest, GlyphsDrawnAlikeInBothWidthsGoWithTheCharacterBefore) {
  // A font whose full-width ］ is the half-width ] with a blank right half.
  uint8_t* full = machine.ram + kCgRomAddress + glyph_of(0x816E) * 32;
  for (int r = 0; r < 16; ++r) {
    full[2 * r] = machine.ram[kHalfSet + ']' * 16u + static_cast<uint32_t>(r)];
    full[2 * r + 1] = 0;
  }
  put_half(0, 0, 0, '[');
  put_half(0, 0, 1, ']');
  put_full(0, 1, 0, 0x816E);
  put_half(0, 1, 2, '!');
  put_full(0, 2, 0, 0x8341);  // ア
  put_full(0, 2, 2, 0x816E);
  std::vector<std::string> lines = screen_text_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[]");
  EXPECT_EQ(lines[1], "] !") << "the same pixels read the same way";
  EXPECT_EQ(lines[2], "ア］") << "after a full-width character, the full-width one";
}

}  // namespace
}  // namespace koru::test
