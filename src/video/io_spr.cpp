// The sprite controller's memory and registers, with their mid-frame changes logged for
// the renderer.

#include "video/io_spr.h"

#include <cstring>

#include "io/io_area.h"
#include "machine/machine_state.h"
#include "video/io_crtc.h"
#include "video/raster_log.h"

namespace koru {
namespace {

SpriteController& spr() { return machine.sprite; }
// The mask wraps any address into the 0x8000-word memory, and an odd address lands on the same
// word as the even one below it: 0xEB0810 and 0xEB0811 both give 0x408.
inline uint32_t word_index(uint32_t a) { return ((a - kSpriteBase) >> 1) & 0x7FFF; }

void record_split() {
  SpriteController& s = spr();
  if (s.split_count >= kSpriteSplits) return;
  s.split_armed = 0;
  SpriteSplit& split = s.split[s.split_count];
  split.start = output_line_of_raster(static_cast<int32_t>(s.previous_split_line));
  split.end = output_line_of_raster(static_cast<int32_t>(s.current_split_line));
  s.previous_split_line = s.current_split_line;
  std::memcpy(split.table, s.mem, sizeof split.table);
  ++s.split_count;
}

// A word (or byte, merged into its word) has been stored at word index w: BG scroll and
// control are logged at the current raster line.
void after_store(uint32_t w) {
  RasterLog& log = machine.raster_log;
  // Word 0x403, for example, has offset 3: bg is 1 and the odd offset selects Y.
  if (w >= kBgScrollWord && w < kBgControlWord) {
    uint32_t line = raster_log_line();
    uint32_t bg = (w - kBgScrollWord) >> 1;
    uint16_t v = static_cast<uint16_t>(spr().mem[w] | kLogged16);
    if ((w - kBgScrollWord) & 1) {
      log.bg_y[bg][line] = v;
    } else {
      log.bg_x[bg][line] = v;
    }
    log.bg_changed = 511;
  } else if (w == kBgControlWord) {
    log.bg_control[raster_log_line()] = static_cast<uint16_t>(spr().mem[w] | kLogged16);
  }
}

// Writes to the sprite table first close the split that the raster interrupt opened.
inline void before_store(uint32_t w) {
  // This must run before the store, or the snapshot would hold the new sprites. record_split
  // disarms, so further table writes add no split until another interrupt arms it.
  if (w < kBgScrollWord && spr().split_armed) record_split();
}

}  // namespace

uint32_t sprite_read8(uint32_t a) {
  uint16_t v = spr().mem[word_index(a)];
  return a & 1 ? v & 0xFF : v >> 8;
}
uint32_t sprite_read16(uint32_t a) { return spr().mem[word_index(a)]; }
uint32_t sprite_read32(uint32_t a) { return sprite_read16(a) << 16 | sprite_read16(a + 2); }

void sprite_write8(uint32_t a, uint32_t v) {
  uint32_t w = word_index(a);
  before_store(w);
  uint16_t& word = spr().mem[w];
  word = a & 1 ? static_cast<uint16_t>((word & 0xFF00) | (v & 0xFF))
               : static_cast<uint16_t>((word & 0x00FF) | (v & 0xFF) << 8);
  after_store(w);
}
void sprite_write16(uint32_t a, uint32_t v) {
  uint32_t w = word_index(a);
  before_store(w);
  spr().mem[w] = static_cast<uint16_t>(v);
  after_store(w);
}
void sprite_write32(uint32_t a, uint32_t v) {
  // Two word stores, high half first, so each half passes through its own split check and logging.
  sprite_write16(a, v >> 16);
  sprite_write16(a + 2, v & 0xFFFF);
}

void sprite_frame_start() {
  SpriteController& s = spr();
  RasterLog& log = machine.raster_log;
  for (uint32_t bg = 0; bg < 2; ++bg) {
    log.bg_x[bg][0] = static_cast<uint16_t>(s.mem[kBgScrollWord + 2 * bg] | kLogged16);
    log.bg_y[bg][0] = static_cast<uint16_t>(s.mem[kBgScrollWord + 2 * bg + 1] | kLogged16);
  }
  log.bg_control[0] = static_cast<uint16_t>(s.mem[kBgControlWord] | kLogged16);
  s.split_count = 0;
  s.split_armed = 0;
  s.previous_split_line = 0;
  s.current_split_line = 0;
}

// A later write to the resolution word leaves the latch unchanged until the next call.
void sprite_latch_resolution() { spr().resolution_latch = spr().mem[kResolutionWord]; }

void sprite_raster_interrupt(uint32_t raster_line) {
  SpriteController& s = spr();
  s.current_split_line = raster_line;
  if (raster_line > 0) s.split_armed = 1;
}

void sprite_display_end(uint32_t raster_line) {
  SpriteController& s = spr();
  s.split_armed = 0;
  // With no split recorded, the list stays empty and no closing snapshot is taken.
  if (s.split_count == 0) return;
  s.current_split_line = raster_line;
  record_split();
}

void install_sprite_controller() {
  install_sprite_window({sprite_read8, sprite_read16, sprite_read32, sprite_write8, sprite_write16, sprite_write32});
}

}  // namespace koru
