#pragma once
// Composition of the three layers (text, graphics, sprites/BG) into the frame buffer:
// host colours, the layer priorities, which output lines are redrawn at all, and the
// per-frame state the renderers share.

#include <cstdint>
#include "machine/raster_log_state.h"
#include "machine/video_state.h"

namespace koru {

struct VideoOutput;

// Indices of the host's display-debugging switches (Options::display_off).
enum DisplaySwitch : uint32_t {
  kHideText = 0,
  kHideGraphic0 = 1,  // graphic priority positions 0-3: 1-4
  kHideSprites = 5,
  kHideBg0 = 6,
  kHideBg1 = 7,
};

// BG control bit 9: the sprite and BG layer's display switch.
inline constexpr uint16_t kSpriteDisplayOn = 0x200;

// Per-composition values the renderers share (filled by compose_frame).
struct FrameContext {
  VideoOutput* out;
  int32_t width;             // W, display width in pixels
  int32_t lines;             // output lines
  uint32_t raster_u;         // raster line of output line i: i * raster_u / 2
  uint32_t raster_lines;     // the raster lines shown: the tables below are filled for them
  uint8_t r2[kRasterLines];  // R2 low byte per raster line, filled forward
  uint8_t layers_on;         // r2 of the lines shown or-ed
  // BG control filled per raster line, its bit 9 (sprite/BG display) cleared on the lines
  // where R2 bit 6 is off: the layer shows where bit 9 is set.
  uint16_t bg_control[kRasterLines];
  uint16_t bg_x[2][kRasterLines];
  uint16_t bg_y[2][kRasterLines];
  bool sprites_on;  // the layer shows on some line (bit 9 of the filled BG control)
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
