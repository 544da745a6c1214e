// The sprite and BG renderer.

#include "video/vid_spr.h"

#include <cstring>

#include "machine/machine_state.h"
#include "video/io_spr.h"
#include "video/pixel_simd.h"
#include "video/video.h"
#include "video/video_output.h"

namespace koru {
namespace {

constexpr uint16_t kBgOn[2] = {0x01, 0x08};
constexpr uint16_t kBgDataPage[2] = {0x02, 0x10};

// The picture below the sprite layer, for the zero-colour mode.
uint16_t g_saved[kFrameHeight * kFrameWidth];

// Per 8 x 8 pattern: 0 not looked at this frame, 1 all zero, 2 has pixels.
uint8_t g_pattern_state[1024];

bool pattern_empty(uint32_t n) {
  uint8_t& st = g_pattern_state[n];
  if (st == 0) {
    const uint16_t* p = machine.sprite.mem + kPcgWord + n * 16;
    uint16_t any = 0;
    for (int i = 0; i < 16; ++i) any |= p[i];
    st = any ? 2 : 1;
  }
  return st == 1;
}

// Where the layer draws this frame: the buffer window it may touch and how pixels of
// host colour 0 are treated.
struct SpriteCanvas {
  uint16_t* buffer;  // the frame buffer's top-left pixel
  int32_t right;     // first buffer column not drawn (16 + display width)
  int32_t top;       // buffer rows [top, bottom) may be drawn
  int32_t bottom;
  bool zero;  // zero-colour mode
  bool zero_seen;
#if KORU_PIXEL_SIMD
  __m128i zero_hits;  // the same, gathered by the whole-row path
#endif
};

#if KORU_PIXEL_SIMD
// The sixteen sprite palette blocks, for the whole-row path.
SimdPalette g_block_palettes[16];
// The same with code 0's colour cleared, and whether any block has a code 1-15 of host
// colour 0.
SimdPalette g_block_cleared[16];
bool g_blocks_black = false;
bool g_simd_rows = false;

// Eight pixels of a pattern row that lies wholly inside the canvas.
KORU_SIMD_TARGET inline __m128i pattern_row_simd(bool zero_mode, uint32_t block, const uint16_t* words, bool flip,
                                                 uint16_t* d, const uint16_t* saved) {
  uint32_t pair;
  std::memcpy(&pair, words, 4);  // bytes: pixels 2-3, 0-1, 6-7, 4-5 (host order words)
  __m128i v = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(pair)),
                               _mm_setr_epi8(1, 1, 0, 0, 3, 3, 2, 2, -1, -1, -1, -1, -1, -1, -1, -1));
  // Even bytes take the high nibble (the left pixel of the pair), odd bytes the low one.
  __m128i code = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi16(0x000F)),
                              _mm_and_si128(v, _mm_set1_epi16(0x0F00)));
  // Mirrored or not by a shuffle picked without a branch (flips of tiles vary at random).
  alignas(16) static constexpr int8_t kOrder[2][16] = {{0, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1},
                                                       {7, 6, 5, 4, 3, 2, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1}};
  code = _mm_shuffle_epi8(code, _mm_load_si128(reinterpret_cast<const __m128i*>(kOrder[flip ? 1 : 0])));
  const SimdPalette& sp = g_block_palettes[block];
  __m128i h = _mm_unpacklo_epi8(_mm_shuffle_epi8(sp.lo, code), _mm_shuffle_epi8(sp.hi, code));
  __m128i old_pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  __m128i hit = simd_widen_lo(_mm_shuffle_epi8(sp.black, code));  // a real pixel of host colour 0
  __m128i out = simd_select(simd_widen_lo(_mm_shuffle_epi8(sp.keep, code)), old_pixels, h);
  if (zero_mode) out = simd_select(hit, _mm_loadu_si128(reinterpret_cast<const __m128i*>(saved)), out);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
  return hit;
}
#endif

// Draws 8 pixels of one 8 x 8 pattern row at buffer (x, y) with palette block `block`,
// mirrored when `flip`.
template <bool kSimd>
[[gnu::always_inline]] inline void pattern_row(SpriteCanvas& c, uint32_t block, uint32_t pattern, uint32_t row,
                                               bool flip, int32_t x, int32_t y) {
  if (y < c.top || y >= c.bottom) return;
  const uint16_t* words = machine.sprite.mem + kPcgWord + pattern * 16 + row * 2;
  uint32_t bits = static_cast<uint32_t>(words[0]) << 16 | words[1];
  if (!bits) return;
  uint16_t* d = c.buffer + y * kFrameWidth;
#if KORU_PIXEL_SIMD
  if constexpr (kSimd) {
    if (x >= 0 && x + 8 <= c.right) {
      c.zero_hits =
          _mm_or_si128(c.zero_hits, pattern_row_simd(c.zero, block, words, flip, d + x, g_saved + y * kFrameWidth + x));
      return;
    }
  }
#endif
  const uint16_t* palette = machine.video.host_palette + 256 + 16 * block;
  for (int32_t k = 0; k < 8; ++k) {
    uint32_t v = (bits >> (28 - 4 * (flip ? 7 - k : k))) & 15;
    int32_t col = x + k;
    if (!v || col < 0 || col >= c.right) continue;
    uint16_t h = palette[v];
    if (h) {
      d[col] = h;
    } else {
      c.zero_seen = true;
      if (c.zero) d[col] = g_saved[y * kFrameWidth + col];
    }
  }
}

// A 16 x 16 sprite pattern n (8 x 8 parts 4n top-left, 4n+1 bottom-left, 4n+2 top-right,
// 4n+3 bottom-right) with its top-left corner at buffer (x, y).
template <bool kSimd>
[[gnu::always_inline]] inline void draw_sprite(SpriteCanvas& c, uint16_t pattern_word, int32_t x, int32_t y) {
  uint32_t block = (pattern_word >> 8) & 15;
  bool hflip = pattern_word & 0x4000, vflip = pattern_word & 0x8000;
  uint32_t base = (pattern_word & 0xFFu) * 4;
  for (uint32_t part = 0; part < 4; ++part) {
    uint32_t n = base + part;
    if (pattern_empty(n)) continue;
    int32_t px = (part >= 2) != hflip ? 8 : 0;
    int32_t py = (part & 1) != vflip ? 8 : 0;
    for (uint32_t r = 0; r < 8; ++r) {
      uint32_t row = vflip ? 7 - r : r;
      pattern_row<kSimd>(c, block, n, row, hflip, x + px, y + py + static_cast<int32_t>(r));
    }
  }
}

struct Origin {
  int32_t hx;
  int32_t vy;
};

Origin origin() {
  const uint16_t* mem = machine.sprite.mem;
  const Crtc& crtc = machine.crtc;
  Origin o;
  o.hx = (static_cast<int32_t>(mem[kHorizontalOriginWord]) - crtc.reg[2]) * 8 - 32;
  o.vy = static_cast<int32_t>(mem[kVerticalOriginWord]) - crtc.reg[6];
  if ((machine.sprite.resolution_latch & 0x0C) == 0) o.vy /= 2;
  return o;
}

// The sprites of one priority from one table, drawn from entry 127 to 0 (entry 0 on top).
template <bool kSimd>
[[gnu::always_inline]] inline void draw_sprite_table(SpriteCanvas& c, const uint16_t* table, uint32_t priority,
                                                     const FrameContext& f, const Origin& o, int32_t lines) {
  for (int32_t e = 127; e >= 0; --e) {
    const uint16_t* s = table + 4 * e;
    if ((s[3] & 3) != priority) continue;
    int32_t u = (s[0] + o.hx) & 0x3FF;
    int32_t row = (s[1] + o.vy) & 0x3FF;
    if (u >= f.width + 16 || row >= lines + 16) continue;
    draw_sprite<kSimd>(c, s[2], u, row);
  }
}

template <bool kSimd>
[[gnu::always_inline]] inline void draw_sprites_of(SpriteCanvas& c, uint32_t priority, const FrameContext& f,
                                                   const Origin& o, int32_t lines) {
  const SpriteController& s = machine.sprite;
  int32_t live_from = 0;
  // Each split's snapshot draws the output lines it was in force for; the live table
  // draws the rest.
  for (uint32_t k = 0; k < s.split_count; ++k) {
    SpriteCanvas part = c;
    part.top = kPictureOrigin + s.split[k].start;
    part.bottom = kPictureOrigin + s.split[k].end;
    if (part.top < c.top) part.top = c.top;
    if (part.bottom > c.bottom) part.bottom = c.bottom;
    if (part.top < part.bottom) draw_sprite_table<kSimd>(part, s.split[k].table, priority, f, o, lines);
    c.zero_seen |= part.zero_seen;
#if KORU_PIXEL_SIMD
    c.zero_hits = part.zero_hits;
#endif
    live_from = s.split[k].end;
  }
  SpriteCanvas rest = c;
  if (s.split_count && kPictureOrigin + live_from > rest.top) rest.top = kPictureOrigin + live_from;
  if (rest.top < rest.bottom) draw_sprite_table<kSimd>(rest, s.mem, priority, f, o, lines);
  c.zero_seen |= rest.zero_seen;
#if KORU_PIXEL_SIMD
  c.zero_hits = rest.zero_hits;
#endif
}

#if KORU_PIXEL_SIMD
KORU_SIMD_TARGET void draw_sprites_simd(SpriteCanvas& c, uint32_t priority, const FrameContext& f, const Origin& o,
                                        int32_t lines) {
  draw_sprites_of<true>(c, priority, f, o, lines);
}
#endif

// The buffer rows [top, bottom) of the runs of output lines on which the layer shows:
// those whose raster line has the display bit of the filled BG control on.
struct Rows {
  int32_t top;
  int32_t bottom;
};
Rows g_shown[kOutputLines / 2 + 1];
uint32_t g_shown_count = 0;

void find_shown_rows(const FrameContext& f) {
  g_shown_count = 0;
  bool open = false;
  for (int32_t a = 0; a < f.lines; ++a) {
    bool on = f.bg_control[f.raster_of(a)] & kSpriteDisplayOn;
    if (on == open) continue;
    if (on) {
      // The first run takes the border above the picture too.
      g_shown[g_shown_count++] = {a == 0 ? 0 : kPictureOrigin + a, 0};
    } else {
      g_shown[g_shown_count - 1].bottom = kPictureOrigin + a;
    }
    open = on;
  }
  if (open) g_shown[g_shown_count - 1].bottom = kPictureOrigin + f.lines;
}

// The sprites of one priority, on the rows where the layer shows.
void draw_sprite_priority(SpriteCanvas& c, uint32_t priority, const FrameContext& f, const Origin& o, int32_t lines) {
  for (uint32_t k = 0; k < g_shown_count; ++k) {
    SpriteCanvas part = c;
    if (g_shown[k].top > part.top) part.top = g_shown[k].top;
    if (g_shown[k].bottom < part.bottom) part.bottom = g_shown[k].bottom;
    if (part.top >= part.bottom) continue;
#if KORU_PIXEL_SIMD
    if (g_simd_rows) {
      draw_sprites_simd(part, priority, f, o, lines);
    } else {
      draw_sprites_of<false>(part, priority, f, o, lines);
    }
    c.zero_hits = part.zero_hits;
#else
    draw_sprites_of<false>(part, priority, f, o, lines);
#endif
    c.zero_seen |= part.zero_seen;
  }
}

template <bool kSimd>
[[gnu::always_inline]] inline void draw_bg_rows(SpriteCanvas& c, uint32_t plane, uint32_t ws, const FrameContext& f,
                                                const Origin& o, int32_t lines) {
  const uint16_t* mem = machine.sprite.mem;
  const int32_t v = ws <= 256 ? 8 : 16;
  const int32_t size = ws <= 256 ? 512 : 1024;
  const uint16_t* data = mem + kBgDataWord[(mem[kBgControlWord] & kBgDataPage[plane]) ? 1 : 0];
  for (int32_t a = 0; a < lines; ++a) {
    uint32_t r = f.raster_of(a);
    uint16_t control = f.bg_control[r];
    if (!(control & kSpriteDisplayOn) || !(control & kBgOn[plane])) continue;
    int32_t x = f.bg_x[plane][r] & (size - 1);
    int32_t y = f.bg_y[plane][r] & (size - 1);
    int32_t l = (a + y + o.vy) & (size - 1);
    int32_t tile_row = l / v, row = l & (v - 1);
    for (int32_t j = 0; j < 64; ++j) {
      int32_t right = ((j + 1) * v + o.hx - x) & (size - 1);
      if (right >= v + f.width) continue;
      uint16_t entry = data[tile_row * 64 + j];
      uint32_t block = (entry >> 8) & 15;
      bool hflip = entry & 0x4000, vflip = entry & 0x8000;
      int32_t rr = vflip ? v - 1 - row : row;
      int32_t left = right - v + kPictureOrigin;
      int32_t buffer_row = a + kPictureOrigin;
      if (v == 8) {
        uint32_t n = entry & 0xFFu;
        if (!pattern_empty(n)) pattern_row<kSimd>(c, block, n, static_cast<uint32_t>(rr), hflip, left, buffer_row);
      } else {
        uint32_t base = (entry & 0xFFu) * 4 + (rr >= 8 ? 1 : 0);
        uint32_t half_row = static_cast<uint32_t>(rr & 7);
        uint32_t first = hflip ? base + 2 : base, second = hflip ? base : base + 2;
        if (!pattern_empty(first)) pattern_row<kSimd>(c, block, first, half_row, hflip, left, buffer_row);
        if (!pattern_empty(second)) pattern_row<kSimd>(c, block, second, half_row, hflip, left + 8, buffer_row);
      }
    }
  }
}

#if KORU_PIXEL_SIMD
// The codes of every row of the 8 x 8 patterns 0-255, one byte per pixel, as stored [0]
// and mirrored [1]: decoded once per frame, when the first 8 x 8 BG plane is drawn.
alignas(16) uint64_t g_bg_codes[2][256 * 8];
bool g_bg_codes_ready = false;

KORU_SIMD_TARGET void decode_bg_codes() {
  const uint16_t* pcg = machine.sprite.mem + kPcgWord;
  const __m128i pairs = _mm_setr_epi8(1, 1, 0, 0, 3, 3, 2, 2, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i mirror = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1);
  for (uint32_t i = 0; i < 256 * 8; ++i) {
    uint32_t pair;
    std::memcpy(&pair, pcg + 2 * i, 4);  // bytes: pixels 2-3, 0-1, 6-7, 4-5 (host order words)
    __m128i v = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(pair)), pairs);
    // Even bytes take the high nibble (the left pixel of the pair), odd bytes the low one.
    __m128i code = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi16(0x000F)),
                                _mm_and_si128(v, _mm_set1_epi16(0x0F00)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&g_bg_codes[0][i]), code);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&g_bg_codes[1][i]), _mm_shuffle_epi8(code, mirror));
  }
  g_bg_codes_ready = true;
}

// 8 x 8 tiles row by row: a tile row lying wholly inside the picture is one shuffle
// lookup; the rest (the tiles cut by the picture's edges) go through pattern_row. The
// lookup uses the blocks with code 0 cleared, so a looked-up 0 keeps the pixel below;
// `kBlack` (some code 1-15 of a block has host colour 0) adds the zero-colour marks and
// the zero-colour mode's picture below.
template <bool kBlack>
KORU_SIMD_TARGET void draw_bg8_simd(SpriteCanvas& c, uint32_t plane, const FrameContext& f, const Origin& o,
                                    int32_t lines) {
  if (!g_bg_codes_ready) decode_bg_codes();
  const uint16_t* mem = machine.sprite.mem;
  const uint16_t* data = mem + kBgDataWord[(mem[kBgControlWord] & kBgDataPage[plane]) ? 1 : 0];
  const bool zero_mode = c.zero;
  const int32_t right_edge = c.right;
  const int32_t limit = 8 + f.width;
  const int32_t hx = o.hx;
  uint16_t* const buffer = c.buffer;
  const __m128i zero = _mm_setzero_si128();
  __m128i hits = zero;
  for (int32_t a = 0; a < lines; ++a) {
    int32_t buffer_row = a + kPictureOrigin;
    if (buffer_row < c.top || buffer_row >= c.bottom) continue;
    uint32_t r = f.raster_of(a);
    uint16_t control = f.bg_control[r];
    if (!(control & kSpriteDisplayOn) || !(control & kBgOn[plane])) continue;
    int32_t x = f.bg_x[plane][r] & 511;
    int32_t y = f.bg_y[plane][r] & 511;
    int32_t l = (a + y + o.vy) & 511;
    const uint16_t* entries = data + (l / 8) * 64;
    const uint32_t row = static_cast<uint32_t>(l & 7);
    uint16_t* d = buffer + buffer_row * kFrameWidth;
    const uint16_t* saved = g_saved + buffer_row * kFrameWidth;
    const int32_t start = hx - x;
    for (int32_t j = 0; j < 64; ++j) {
      int32_t right = (start + (j + 1) * 8) & 511;
      if (right >= limit) continue;
      uint32_t entry = entries[j];
      uint32_t rr = (entry & 0x8000) ? 7 - row : row;
      const uint64_t* codes = &g_bg_codes[(entry >> 14) & 1][(entry & 0xFFu) * 8 + rr];
      if (*codes == 0) continue;
      int32_t left = right - 8 + kPictureOrigin;
      uint32_t block = (entry >> 8) & 15;
      if (left < 0 || left + 8 > right_edge) {
        pattern_row<false>(c, block, entry & 0xFFu, rr, (entry & 0x4000) != 0, left, buffer_row);
        continue;
      }
      __m128i code = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes));
      const SimdPalette& cp = g_block_cleared[block];
      __m128i h = _mm_unpacklo_epi8(_mm_shuffle_epi8(cp.lo, code), _mm_shuffle_epi8(cp.hi, code));
      __m128i* out = reinterpret_cast<__m128i*>(d + left);
      __m128i old_pixels = _mm_loadu_si128(out);
      __m128i result = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi16(h, zero), old_pixels), h);
      if constexpr (kBlack) {
        __m128i hit = simd_widen_lo(_mm_shuffle_epi8(g_block_palettes[block].black, code));
        hits = _mm_or_si128(hits, hit);
        if (zero_mode) {
          result = simd_select(hit, _mm_loadu_si128(reinterpret_cast<const __m128i*>(saved + left)), result);
        }
      }
      _mm_storeu_si128(out, result);
    }
  }
  c.zero_hits = _mm_or_si128(c.zero_hits, hits);
}

KORU_SIMD_TARGET void draw_bg_simd(SpriteCanvas& c, uint32_t plane, uint32_t ws, const FrameContext& f, const Origin& o,
                                   int32_t lines) {
  if (ws <= 256) {
    if (g_blocks_black) {
      draw_bg8_simd<true>(c, plane, f, o, lines);
    } else {
      draw_bg8_simd<false>(c, plane, f, o, lines);
    }
  } else {
    draw_bg_rows<true>(c, plane, ws, f, o, lines);
  }
}
#endif

void draw_bg(SpriteCanvas& c, uint32_t plane, uint32_t ws, const FrameContext& f, const Origin& o, int32_t lines) {
#if KORU_PIXEL_SIMD
  if (g_simd_rows) {
    draw_bg_simd(c, plane, ws, f, o, lines);
    return;
  }
#endif
  draw_bg_rows<false>(c, plane, ws, f, o, lines);
}

bool hidden(uint32_t which) { return machine.options.display_off[which] != 0; }

}  // namespace

bool draw_sprites(FrameContext& f, bool drawn) {
  if (!f.sprites_on) return drawn;
  VideoState& vs = machine.video;
  VideoOutput& out = *f.out;
  const uint16_t res = machine.sprite.resolution_latch;
  const uint32_t ws = (res & 0x01) ? 512 : 256;
  const uint32_t ls = ((res & 0x04) || (ws == 256 && (machine.crtc.reg[20] & 0x04))) ? 512 : 256;
  int32_t lines = static_cast<int32_t>(ls) < f.lines ? static_cast<int32_t>(ls) : f.lines;

  if (!drawn) {
    for (int32_t i = 0; i < f.lines; ++i) std::memset(picture_row(out, i), 0, static_cast<size_t>(f.width) * 2);
  }

  SpriteCanvas c;
  c.buffer = out.pixels;
  c.right = kPictureOrigin + f.width;
  c.top = 0;
  c.bottom = kPictureOrigin + f.lines;
  c.zero = false;
  c.zero_seen = false;
#if KORU_PIXEL_SIMD
  c.zero_hits = _mm_setzero_si128();
#endif
  // Zero-colour mode: a pixel of host colour 0 shows what lies below the whole layer.
  if (vs.sprite_zero_seen && machine.options.priority) {
    for (int32_t y = 0; y < kPictureOrigin + lines + 16 && y < kFrameHeight; ++y) {
      std::memcpy(g_saved + y * kFrameWidth, out.pixels + y * kFrameWidth, sizeof(uint16_t) * kFrameWidth);
    }
    append_layer_text("(S.Zp)");
    c.zero = true;
  }
  vs.sprite_zero_seen = 0;

  bool bg_on[2] = {false, false};
  for (uint32_t i = 0; i < f.raster_lines; ++i) {
    if (!(f.bg_control[i] & kSpriteDisplayOn)) continue;
    bg_on[0] |= (f.bg_control[i] & kBgOn[0]) != 0;
    bg_on[1] |= (f.bg_control[i] & kBgOn[1]) != 0;
  }

  std::memset(g_pattern_state, 0, sizeof g_pattern_state);
#if KORU_PIXEL_SIMD
  g_simd_rows = pixel_simd_enabled();
  g_bg_codes_ready = false;
  if (g_simd_rows) {
    g_blocks_black = false;
    for (uint32_t b = 0; b < 16; ++b) {
      const uint16_t* block = vs.host_palette + 256 + 16 * b;
      g_block_palettes[b] = simd_palette(block);
      alignas(16) uint16_t cleared[16];
      for (uint32_t i = 0; i < 16; ++i) {
        cleared[i] = i == 0 ? 0 : block[i];
        g_blocks_black |= i != 0 && block[i] == 0;
      }
      g_block_cleared[b] = simd_palette(cleared);
    }
  }
#endif
  Origin o = origin();
  find_shown_rows(f);
  bool sprites = !hidden(kHideSprites);
  if (sprites) {
    draw_sprite_priority(c, 1, f, o, lines);
    append_layer_text("SP1");
  }
  if (bg_on[1] && ws == 256 && !hidden(kHideBg1)) {
    draw_bg(c, 1, ws, f, o, lines);
    append_layer_text("BG(1)");
  }
  if (sprites) draw_sprite_priority(c, 2, f, o, lines);
  if (bg_on[0] && !hidden(kHideBg0)) {
    draw_bg(c, 0, ws, f, o, lines);
    append_layer_text("BG(0)");
  }
  if (sprites) draw_sprite_priority(c, 3, f, o, lines);
#if KORU_PIXEL_SIMD
  if (_mm_movemask_epi8(c.zero_hits)) c.zero_seen = true;
#endif
  if (c.zero_seen) vs.sprite_zero_seen = 1;
  return true;
}

}  // namespace koru
