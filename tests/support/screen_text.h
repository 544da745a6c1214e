#pragma once
// What the text screen shows, read from the composed picture: whether a line of 8 x 16
// character cells begins with a text drawn in the CG ROM's glyphs.

#include <cstdint>
#include <string>
#include <vector>

#include "host/screenshot.h"
#include "machine/machine_state.h"
#include "video/video_output.h"

namespace koru::test {

// The 8 x 16 character set of the CG ROM, which the text screen shows.
inline constexpr uint32_t kCgRom8x16 = 0xF3A800;

// True when some line of the picture begins with the characters of `text`: the bright
// pixels of each cell are exactly the glyph's.
inline bool screen_line_starts_with(const std::string& text) {
  draw_frame_composition();
  const VideoOutput& out = video_output();
  std::vector<uint8_t> rgb = screenshot_rgb(out);
  int width = static_cast<int>(out.width), height = static_cast<int>(out.height);
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3) return false;
  auto lit = [&](int x, int y) {
    const uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return p[0] + p[1] + p[2] > 3 * 128;
  };
  for (int top = 0; top + 16 <= height; top += 16) {
    bool all = true;
    for (std::size_t i = 0; all && i < text.size(); ++i) {
      const uint8_t* glyph = machine.ram + kCgRom8x16 + static_cast<uint8_t>(text[i]) * 16;
      for (int row = 0; all && row < 16; ++row) {
        for (int col = 0; all && col < 8; ++col) {
          all = lit(static_cast<int>(i) * 8 + col, top + row) == ((glyph[row] >> (7 - col) & 1) != 0);
        }
      }
    }
    if (all) return true;
  }
  return false;
}

}  // namespace koru::test
