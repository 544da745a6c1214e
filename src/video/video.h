#pragma once
// Composition of the three layers (text, graphics, sprites/BG) into the frame buffer:
// host colours, the layer priorities, which output lines are redrawn at all, and the
// per-frame state the renderers share.

#include <cstdint>

namespace koru {

struct VideoOutput;

inline constexpr uint32_t kTextLines = 1024;
inline constexpr uint32_t kGraphicLineFlags = 2048;  // page x 512 + line (or 1024 lines)
inline constexpr uint32_t kOutputLines = 848;
inline constexpr uint32_t kLayerTextSize = 128;

// Indices of the host's display-debugging switches (Options::display_off).
enum DisplaySwitch : uint32_t {
  kHideText = 0,
  kHideGraphic0 = 1,  // graphic priority positions 0-3: 1-4
  kHideSprites = 5,
  kHideBg0 = 6,
  kHideBg1 = 7,
};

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

// Per-composition values the renderers share (filled by compose_frame).
struct FrameContext {
  VideoOutput* out;
  int32_t width;             // W, display width in pixels
  int32_t lines;             // output lines
  uint32_t raster_u;         // raster line of output line i: i * raster_u / 2
  uint8_t r2[512];           // R2 low byte per raster line, filled forward
  uint8_t layers_on;         // all of r2 or-ed
  uint16_t bg_control[512];  // filled per raster line (when sprites are on)
  uint16_t bg_x[2][512];
  uint16_t bg_y[2][512];
  bool sprites_on;  // BG control bit 9 on some line
  bool half_tone;   // the live R2 high byte's half-tone condition
  int32_t dirty_top;
  int32_t dirty_bottom;

  uint32_t raster_of(int32_t line) const { return static_cast<uint32_t>(line) * raster_u / 2; }
  void take_line(int32_t line) {
    if (line < dirty_top) dirty_top = line;
    if (line > dirty_bottom) dirty_bottom = line;
  }
};

// Composes the frame into `out` (its dirty lines report what changed).
void compose_frame(VideoOutput& out);

// The palette redraw policy, once per drawn frame before composition.
void palette_refresh_check();

// A full redraw at the next composition, or 16 frames after the last one.
void force_full_redraw();

// A register of the video controller (0xE82400-0xE826FF) was written; `changed` when the
// byte differs from before.
void vc_register_written(bool changed);

// The host colours for the current contrast and pixel format.
void rebuild_colour_table();
// Start-up forgets the contrast applied, so that the next chance rebuilds the table.
void forget_contrast();
uint16_t convert_colour(uint32_t palette_value, uint32_t contrast, bool format16);

// Vertical display start and early raster interrupts latch the registers for the frame.
void latch_video_controller();

// Appends a renderer's tag to the layer description text.
void append_layer_text(const char* tag);
// The machine description the layer text starts from each frame.
inline constexpr const char* kMachineDescription = "X68000";

// Half-tone blend of two host colours.
inline uint16_t blend(uint16_t a, uint16_t b, uint16_t mask) {
  return static_cast<uint16_t>(((a & mask) + (b & mask)) >> 1);
}

}  // namespace koru
