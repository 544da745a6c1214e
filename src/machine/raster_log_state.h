#pragma once
// The per-raster-line register log of the visible frame.

#include <cstdint>

#include "machine/video_state.h"

namespace koru {

// Every raster line a picture can show: 848 output lines, two raster lines each in the
// 31 kHz 256-line mode (the most raster lines per output line).
inline constexpr uint32_t kRasterLines = 2 * kOutputLines;

inline constexpr uint16_t kLogged16 = 0x8000;

inline constexpr uint8_t kLogged8 = 0x80;

struct RasterLog {
  uint16_t text_x[kRasterLines];        // CRTC R10
  uint16_t graphic_x[4][kRasterLines];  // CRTC R12, R14, R16, R18
  uint16_t bg_x[2][kRasterLines];       // BG0, BG1 X scroll
  uint16_t bg_y[2][kRasterLines];       // BG0, BG1 Y scroll
  uint16_t bg_control[kRasterLines];
  uint8_t vc_r2_low[kRasterLines];  // video controller R2 low byte: layers on
  // Set to 511 by a logged write, cleared by the frame start: the renderers then fill the
  // whole table.
  uint32_t text_changed;
  uint32_t graphic_changed;
  uint32_t bg_changed;
  // One past the highest line logged since the frame start, which clears that many.
  uint32_t lines_used;
};

}  // namespace koru
