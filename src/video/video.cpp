// The frame's composition: choosing the lines to redraw, the layers in priority order,
// half-tone, the host colour table.

#include "video/video.h"

#include <cstdio>
#include <cstring>

#include "machine/machine_state.h"
#include "video/io_crtc.h"
#include "video/raster_log.h"
#include "video/vid_grap.h"
#include "video/vid_spr.h"
#include "video/vid_text.h"
#include "video/video_output.h"

namespace koru {
namespace {

VideoState& vs() { return machine.video; }

constexpr uint32_t kHoldoffFrames = 16;
constexpr uint32_t kQuietFramesForRedraw = 200;
constexpr uint32_t kPaletteBatch = 29;

constexpr uint8_t kR2SpritesOn = 0x40;  // video controller R2 low byte bit 6

// Palette value GGGGG RRRRR BBBBB I.
uint16_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t i, bool format16) {
  if (format16) return static_cast<uint16_t>(r << 11 | g << 6 | b | i << 5);
  return static_cast<uint16_t>(r << 10 | g << 5 | b | i << 15);
}

uint32_t contrast_nibble() { return machine.system_port.reg[1] & 0x0F; }

// The filled table: every line takes the last logged value at or above it, without the
// written flag. The frame start empties the log, so only this frame's writes count.
template <typename T, T kFlag>
void fill_forward(const T* table, T* filled, uint32_t count) {
  T v = static_cast<T>(table[0] & ~kFlag);
  for (uint32_t i = 0; i < count; ++i) {
    if (table[i] & kFlag) v = static_cast<T>(table[i] & ~kFlag);
    filled[i] = v;
  }
}

// Marks every output line whose source line (line = (y + i) & wrap) was written.
void mark_written_lines(FrameContext& f, const uint8_t* written, uint32_t y, uint32_t wrap) {
  uint8_t* redraw = vs().redraw;
  for (int32_t i = 0; i < f.lines; ++i) redraw[i] |= written[(y + static_cast<uint32_t>(i)) & wrap];
}

void mark_all_lines(FrameContext& f) { std::memset(vs().redraw, 1, static_cast<size_t>(f.lines)); }

uint32_t graphic_mode() { return (machine.crtc.reg[20] >> 8) & 7; }

// Where page p's line flags start and how its lines wrap in the current memory mode.
struct PageLines {
  uint32_t base;
  uint32_t wrap;
};
PageLines page_lines(uint32_t mode, uint32_t page) {
  switch (mode) {
    case 0:
    case 1: return {page * 512, 0x1FF};
    case 3: return {0, 0x1FF};
    default: return {0, 0x3FF};
  }
}
uint32_t pages_of_mode(uint32_t mode) { return mode == 0 ? 4 : mode == 1 ? 2 : 1; }

// Which output lines are redrawn this frame, by the rules of the redraw bookkeeping.
void choose_lines(FrameContext& f) {
  VideoState& v = vs();
  const Crtc& c = machine.crtc;
  const RasterLog& log = machine.raster_log;
  std::memset(v.redraw, 0, sizeof v.redraw);

  if (c.reg[10] != v.last_text_scroll[0] || c.reg[11] != v.last_text_scroll[1] || log.text_changed) {
    v.text_scroll_frames = 2;
  }
  for (uint32_t p = 0; p < 4; ++p) {
    if (c.reg[12 + 2 * p] != v.last_graphic_scroll[2 * p] || c.reg[13 + 2 * p] != v.last_graphic_scroll[2 * p + 1] ||
        log.graphic_changed) {
      v.graphic_scroll_frames[p] = 2;
    }
  }

  if (v.full_countdown == 1) {
    v.full_countdown = 0;
    v.holdoff = kHoldoffFrames;
    if (++v.full_redraws % 16 == 0) {
      std::memset(v.text_written, 1, sizeof v.text_written);
      std::memset(v.graphic_written, 1, sizeof v.graphic_written);
    }
    mark_all_lines(f);
  } else {
    if (f.layers_on & 0x20) {
      if (v.text_scroll_frames) {
        mark_all_lines(f);
      } else {
        mark_written_lines(f, v.text_written, c.reg[11], 0x3FF);
      }
    }
    uint32_t mode = graphic_mode();
    for (uint32_t p = 0; p < pages_of_mode(mode); ++p) {
      if (v.graphic_scroll_frames[p]) {
        mark_all_lines(f);
        continue;
      }
      PageLines pl = page_lines(mode, p);
      mark_written_lines(f, v.graphic_written + pl.base, c.reg[13 + 2 * p], pl.wrap);
    }
  }
  // A written line may have gained content: the renderers look at it again.
  for (uint32_t i = 0; i < kTextLines; ++i) v.text_content[i] |= v.text_written[i];
  for (uint32_t i = 0; i < kGraphicLineFlags; ++i) v.graphic_content[i] |= v.graphic_written[i];

  if (v.full_countdown) --v.full_countdown;
  if (v.holdoff) --v.holdoff;
  if (v.text_scroll_frames) --v.text_scroll_frames;
  for (uint32_t& n : v.graphic_scroll_frames) {
    if (n) --n;
  }
}

// The lines that were on display have been looked at: their written marks are spent.
void finish_frame(const FrameContext& f) {
  VideoState& v = vs();
  const Crtc& c = machine.crtc;
  for (int32_t i = 0; i < f.lines; ++i) v.text_written[(c.reg[11] + static_cast<uint32_t>(i)) & 0x3FF] = 0;
  uint32_t mode = graphic_mode();
  for (uint32_t p = 0; p < pages_of_mode(mode); ++p) {
    PageLines pl = page_lines(mode, p);
    for (int32_t i = 0; i < f.lines; ++i) {
      v.graphic_written[pl.base + ((c.reg[13 + 2 * p] + static_cast<uint32_t>(i)) & pl.wrap)] = 0;
    }
  }
  v.last_text_scroll[0] = c.reg[10];
  v.last_text_scroll[1] = c.reg[11];
  for (uint32_t r = 0; r < 8; ++r) v.last_graphic_scroll[r] = c.reg[12 + r];
}

// Half-tone on the live R2 high byte: AH, or EXON and H/P with one of AH, G/G, G/T.
bool half_tone_condition(uint8_t r2_high) {
  if (r2_high & 0x40) return true;
  return (r2_high & 0x18) == 0x18 && (r2_high & 0x43);
}

void prepare_frame(FrameContext& f) {
  RasterLog& log = machine.raster_log;
  fill_forward<uint8_t, kLogged8>(log.vc_r2_low, f.r2, f.raster_lines);
  uint8_t on = 0;
  for (uint32_t i = 0; i < f.raster_lines; ++i) on |= f.r2[i];
  f.layers_on = on;

  fill_forward<uint16_t, kLogged16>(log.bg_control, f.bg_control, f.raster_lines);
  // Sprites and BG show on a line only while both switches are on there: the sprite
  // controller's display bit (BG control bit 9) and the video controller's (R2 bit 6).
  // The filled table's bit 9 carries both.
  for (uint32_t i = 0; i < f.raster_lines; ++i) {
    if (!(f.r2[i] & kR2SpritesOn)) f.bg_control[i] = static_cast<uint16_t>(f.bg_control[i] & ~kSpriteDisplayOn);
  }
  f.sprites_on = false;
  for (uint32_t i = 0; i < f.raster_lines && !f.sprites_on; ++i) f.sprites_on = f.bg_control[i] & kSpriteDisplayOn;
  for (uint32_t b = 0; b < 2; ++b) {
    fill_forward<uint16_t, kLogged16>(log.bg_x[b], f.bg_x[b], f.raster_lines);
    fill_forward<uint16_t, kLogged16>(log.bg_y[b], f.bg_y[b], f.raster_lines);
  }
  // A frame with sprites or BG on is always redrawn in full.
  if (f.sprites_on) vs().full_countdown = 1;
}

void fill_black(FrameContext& f) {
  VideoOutput& out = *f.out;
  for (int32_t i = 0; i < f.lines; ++i) {
    if (!vs().redraw[i]) continue;
    std::memset(picture_row(out, i), 0, static_cast<size_t>(f.width) * 2);
  }
}

FrameContext g_frame;

}  // namespace

uint16_t convert_colour(uint32_t value, uint32_t contrast, bool format16) {
  uint32_t g = (value >> 11) & 31, r = (value >> 6) & 31, b = (value >> 1) & 31, i = value & 1;
  uint16_t h = pack(r * contrast / 15, g * contrast / 15, b * contrast / 15, i, format16);
  // Host colour 0 means "nothing is drawn here": a real colour never becomes it.
  if (h == 0 && value != 0) h = format16 ? 0x0020 : 0x8000;
  return h;
}

void rebuild_colour_table() {
  VideoState& v = vs();
  uint32_t contrast = contrast_nibble();
  bool format16 = video_output().format16 != 0;
  uint32_t key = 0x100 | (format16 ? 0x10 : 0) | contrast;
  if (key == v.table_key) return;
  v.table_key = key;
  for (uint32_t value = 0; value < 65536; ++value) v.colour_table[value] = convert_colour(value, contrast, format16);
  v.full_countdown = 1;
}

void forget_contrast() { vs().table_key = 0; }

void force_full_redraw() {
  VideoState& v = vs();
  if (v.full_countdown != 0) return;
  v.full_countdown = v.holdoff ? kHoldoffFrames : 1;
}

void vc_register_written(bool changed) {
  VideoState& v = vs();
  // A pending full redraw moves to the next frame (or waits out the hold-off); a change
  // of priorities or effects must reach every line even when nothing else is pending.
  if (v.full_countdown != 0 || changed) v.full_countdown = v.holdoff ? kHoldoffFrames : 1;
}

void latch_video_controller() { std::memcpy(vs().latch, machine.vc.reg, sizeof vs().latch); }

void append_layer_text(const char* tag) {
  char* text = vs().layer_text;
  size_t used = std::strlen(text);
  std::snprintf(text + used, kLayerTextSize - used, "%s", tag);
}

void palette_refresh_check() {
  VideoState& v = vs();
  uint32_t& writes = machine.vc.palette_writes;
  if (writes == 0) {
    if (++v.quiet_frames >= kQuietFramesForRedraw) {
      force_full_redraw();
      v.quiet_frames = 0;
    }
    return;
  }
  if (writes > kPaletteBatch || machine.options.pal || v.quiet_frames >= kQuietFramesForRedraw) {
    force_full_redraw();
    writes = 0;
    v.quiet_frames = 0;
    return;
  }
  ++writes;  // reaches 30 within 29 more frames: the change is never kept back longer
}

void compose_frame(VideoOutput& out) {
  VideoState& v = vs();
  FrameContext& f = g_frame;
  f.out = &out;

  DisplayGeometry g = display_geometry(out.max_height);
  f.width = static_cast<int32_t>(g.width);
  f.lines = g.output_lines < 0 ? 0 : g.output_lines;
  f.raster_u = raster_of_output_line(2);  // i * u / 2 with u = the raster line of output line 2
  f.raster_lines = f.lines ? f.raster_of(f.lines - 1) + 1 : 0;
  out.width = f.width;
  out.height = f.lines;
  compute_scale(out, f.width, f.lines);
  std::snprintf(v.layer_text, sizeof v.layer_text, "%s ", kMachineDescription);

  prepare_frame(f);
  choose_lines(f);
  f.half_tone = half_tone_condition(machine.vc.reg[4]);
  f.dirty_top = kOutputLines;
  f.dirty_bottom = -1;

  if (v.table_key == 0) rebuild_colour_table();
  const uint8_t* pal = machine.vc.palette;
  for (uint32_t i = 0; i < 512; ++i) {
    v.host_palette[i] = v.colour_table[static_cast<uint32_t>(pal[2 * i] << 8 | pal[2 * i + 1])];
  }

  uint8_t priority = v.latch[2];
  uint32_t gp = priority & 3, tp = (priority >> 2) & 3, sp = (priority >> 4) & 3;
  if (gp == 3) gp = 2;
  if (tp == 3) tp = 2;
  if (sp == 3) sp = 2;
  bool drawn = false;
  for (int32_t p = 2; p >= 0; --p) {
    uint32_t pos = static_cast<uint32_t>(p);
    if (gp == pos) drawn = draw_graphics(f, drawn);
    if (sp == pos) {
      drawn = draw_sprites(f, drawn);
      // Graphics behind the sprites with EXON and B/P: their odd codes come back on top.
      if (f.sprites_on && (v.latch[4] & 0x5C) == 0x14 && gp > pos) draw_special_priority(f);
    }
    if (tp == pos && !machine.options.display_off[kHideText]) drawn = draw_text(f, drawn);
  }
  if ((machine.vc.reg[2] & 0x1C) == 0x1C) append_layer_text("(Half)");

  // With every layer off the screen is black, not what was last drawn.
  if (!drawn) fill_black(f);
  for (int32_t i = 0; i < f.lines; ++i) {
    if (v.redraw[i]) f.take_line(i);
  }
  finish_frame(f);
  if (f.dirty_bottom < f.dirty_top) {
    out.dirty_top = out.dirty_bottom = 0;
  } else {
    // One past the last changed line, so that a single changed line is not "nothing".
    out.dirty_top = f.dirty_top;
    out.dirty_bottom = f.dirty_bottom + 1;
  }
}

}  // namespace koru
