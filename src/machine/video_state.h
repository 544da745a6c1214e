#pragma once
// The composition's record: host colours and the redraw bookkeeping.

#include <cstdint>

namespace koru {

inline constexpr uint32_t kTextLines = 1024;

inline constexpr uint32_t kGraphicLineFlags = 2048;  // page x 512 + line (or 1024 lines)

inline constexpr uint32_t kOutputLines = 848;

inline constexpr uint32_t kLayerTextSize = 128;

struct VideoState {
  uint16_t colour_table[65536];  // host colour of every palette value (never 0 for non-zero)
  uint16_t host_palette[512];    // the palette of the frame being composed
  uint32_t table_key;            // contrast and pixel format it was built for; 0 = none yet

  uint8_t latch[6];  // the video controller registers latched for the frame

  // Redraw bookkeeping.
  uint8_t text_written[kTextLines];
  uint8_t text_content[kTextLines];
  uint8_t graphic_written[kGraphicLineFlags];
  uint8_t graphic_content[kGraphicLineFlags];
  uint8_t redraw[kOutputLines];
  uint32_t full_countdown;          // 0 none pending; the full redraw happens where it is 1
  uint32_t holdoff;                 // frames left of the 16 after the last full redraw
  uint32_t full_redraws;            // every 16th also re-examines all VRAM lines
  uint32_t quiet_frames;            // drawn frames without a palette write
  uint16_t last_text_scroll[2];     // R10, R11 of the previous composition
  uint16_t last_graphic_scroll[8];  // R12-R19
  uint32_t text_scroll_frames;      // frames left in which every text line is redrawn
  uint32_t graphic_scroll_frames[4];

  uint32_t store_mode;  // the memory mode the graphic store is laid out for

  // Zero-colour marks: a non-zero code met host colour 0 in the previous frame.
  uint8_t graphic_zero_seen;
  uint8_t sprite_zero_seen;

  char layer_text[kLayerTextSize];  // renderers that drew this frame ("G4(0)T1" ...)
};

}  // namespace koru
