// The graphic planes' bus handlers by memory mode, the conversions between the modes'
// layouts, the fast clear, and the graphic layer's renderer.

#include "video/vid_grap.h"

#include <cstdio>
#include <cstring>

#include "cpu/memory.h"
#include "machine/machine_state.h"
#include "video/pixel_simd.h"
#include "video/raster_log.h"
#include "video/video.h"
#include "video/video_output.h"

namespace koru {
namespace {

constexpr uint32_t kPageBytes = 0x40000;                         // one 16-colour page in the byte view
constexpr uint32_t kFirstPage = kGraphicVramBase >> kPageShift;  // bus page 96

uint8_t* store() { return machine.ram + kGraphicVramBase; }
uint32_t r20_mode() { return (machine.crtc.reg[20] >> 8) & 7; }

// ---- bus handlers ----

// Byte view: the word at 0xC00000 + 2k holds S[k] in its low byte.
inline uint32_t byte_index(uint32_t a) { return (a - kGraphicVramBase) >> 1; }

template <bool k1024>
inline void mark_byte_view(uint32_t a) {
  if constexpr (k1024) {
    machine.video.graphic_written[(a >> 11) & 0x3FF] = 1;
  } else {
    machine.video.graphic_written[(a >> 10) & 0x7FF] = 1;
  }
}

uint32_t byte_read8(uint32_t a) { return store()[byte_index(a)]; }
uint32_t byte_read16(uint32_t a) { return store()[byte_index(a)]; }
uint32_t byte_read32(uint32_t a) {
  uint32_t k = byte_index(a);
  return static_cast<uint32_t>(store()[k]) << 16 | store()[(k + 1) & (kGraphicStoreSize - 1)];
}
template <bool k1024>
void byte_write8(uint32_t a, uint32_t v) {
  if (!(a & 1)) return;  // the high byte of a graphic word is not stored
  store_8(store() + byte_index(a), v);
  mark_byte_view<k1024>(a);
}
template <bool k1024>
void byte_write16(uint32_t a, uint32_t v) {
  store_8(store() + byte_index(a), v);
  mark_byte_view<k1024>(a);
}
template <bool k1024>
void byte_write32(uint32_t a, uint32_t v) {
  uint32_t k = byte_index(a);
  store_8(store() + k, v >> 16);
  store_8(store() + ((k + 1) & (kGraphicStoreSize - 1)), v);
  mark_byte_view<k1024>(a);
  mark_byte_view<k1024>(a + 2);
}

// 65536 colours: the page is plain memory in the machine's byte order.
inline void mark_full_colour(uint32_t a) { machine.video.graphic_written[(a >> 10) & 0x1FF] = 1; }
void word_write8(uint32_t a, uint32_t v) {
  store_8(machine.ram + a, v);
  mark_full_colour(a);
}
void word_write16(uint32_t a, uint32_t v) {
  store_be16(machine.ram + a, v);
  mark_full_colour(a);
}
void word_write32(uint32_t a, uint32_t v) {
  store_be32(machine.ram + a, v);
  mark_full_colour(a);
  mark_full_colour(a + 2);
}

void install_pages(uint32_t first, uint32_t count, Read8 r8, Read16 r16, Read32 r32, Write8 w8, Write16 w16,
                   Write32 w32) {
  for (uint32_t p = first; p < first + count; ++p) {
    set_page_reads(p, r8, r16, r32);
    set_page_writes(p, w8, w16, w32);
    set_page_fetch(p, true);
  }
}

// ---- conversion between memory modes, through one 512 x 512 picture of words ----

uint16_t g_picture[512 * 512];

void store_to_picture(uint32_t mode) {
  const uint8_t* s = store();
  for (uint32_t y = 0; y < 512; ++y) {
    for (uint32_t x = 0; x < 512; ++x) {
      uint32_t i = y * 512 + x;
      uint32_t v;
      switch (mode) {
        case 0:
          v = (s[3 * kPageBytes + i] & 0xFu) << 12 | (s[2 * kPageBytes + i] & 0xFu) << 8 |
              (s[kPageBytes + i] & 0xFu) << 4 | (s[i] & 0xFu);
          break;
        case 1: v = static_cast<uint32_t>(s[kPageBytes + i]) << 8 | s[i]; break;
        case 3: v = load_be16(s + y * 1024 + 2 * x); break;
        default: {
          // The 1024 page's four quadrants are the four nibbles of the shared word.
          uint32_t q = y * 1024 + x;
          v = (s[q] & 0xFu) | (s[q + 512] & 0xFu) << 4 | (s[q + 512 * 1024] & 0xFu) << 8 |
              (s[q + 512 * 1024 + 512] & 0xFu) << 12;
          break;
        }
      }
      g_picture[i] = static_cast<uint16_t>(v);
    }
  }
}

void picture_to_store(uint32_t mode) {
  uint8_t* s = store();
  for (uint32_t y = 0; y < 512; ++y) {
    for (uint32_t x = 0; x < 512; ++x) {
      uint32_t i = y * 512 + x;
      uint8_t lo = static_cast<uint8_t>(g_picture[i]);
      uint8_t hi = static_cast<uint8_t>(g_picture[i] >> 8);
      switch (mode) {
        case 0:
          s[i] = lo;
          s[kPageBytes + i] = static_cast<uint8_t>(lo >> 4);
          s[2 * kPageBytes + i] = hi;
          s[3 * kPageBytes + i] = static_cast<uint8_t>(hi >> 4);
          break;
        case 1:
          s[i] = lo;
          s[kPageBytes + i] = hi;
          break;
        case 3:
          s[y * 1024 + 2 * x] = hi;
          s[y * 1024 + 2 * x + 1] = lo;
          break;
        default: {
          uint32_t q = y * 1024 + x;
          s[q] = lo;
          s[q + 512] = static_cast<uint8_t>(lo >> 4);
          s[q + 512 * 1024] = hi;
          s[q + 512 * 1024 + 512] = static_cast<uint8_t>(hi >> 4);
          break;
        }
      }
    }
  }
}

// ---- drawing ----

enum class Fx { kNormal, kBlendAll, kBlendOdd };

// The picture below all graphic pages, for the zero-colour mode.
uint16_t g_saved[kOutputLines * kMaxPictureWidth];

struct LineResult {
  bool content = false;
  bool zero_seen = false;
};

// One run of a 16- or 256-colour page (codes are bytes of the store, `code_mask` keeps
// their colour bits). Code 0 is transparent; host colour 0 shows the layer below.
template <Fx kFx, bool kZero>
inline void indexed_run(uint16_t* d, const uint8_t* s, uint32_t n, uint32_t code_mask, const uint16_t* pal, uint16_t m,
                        const uint16_t* saved, LineResult& r) {
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t c = s[k] & code_mask;
    if (c) r.content = true;
    if constexpr (kFx == Fx::kBlendAll) {
      d[k] = blend(pal[c & ~1u], d[k], m);
      continue;
    } else if constexpr (kFx == Fx::kBlendOdd) {
      if (c == 0) continue;
      if (c & 1) {
        d[k] = blend(pal[c & ~1u], d[k], m);
        continue;
      }
    } else {
      if (c == 0) continue;
    }
    uint16_t h = pal[c];
    if (h) {
      d[k] = h;
    } else {
      r.zero_seen = true;
      if constexpr (kZero) d[k] = saved[k];
    }
  }
}

// One run of the 65536-colour page: big-endian palette values, 0 transparent.
template <Fx kFx>
inline void full_colour_run(uint16_t* d, const uint8_t* s, uint32_t n, const uint16_t* table, uint16_t m,
                            LineResult& r) {
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t w = load_be16(s + 2 * k);
    if (w) r.content = true;
    if constexpr (kFx == Fx::kBlendAll) {
      d[k] = blend(table[w & ~1u], d[k], m);
    } else {
      if (w == 0) continue;
      if (kFx == Fx::kBlendOdd && (w & 1)) {
        d[k] = blend(table[w & ~1u], d[k], m);
      } else {
        d[k] = table[w];
      }
    }
  }
}

#if KORU_PIXEL_SIMD
// The same, eight pixels at a step: the colours are looked up one by one (the table has
// 65536 entries), the choice between them, the pixel below and the half-tone blend is made
// on whole registers. An even code's colour is that of code & ~1, so one lookup serves
// both the blended and the opaque pixels of B/P.
template <Fx kFx>
KORU_SIMD_TARGET void full_colour_run_simd(uint16_t* d, const uint8_t* s, uint32_t n, const uint16_t* table, uint16_t m,
                                           LineResult& r) {
  const __m128i mask = _mm_set1_epi16(static_cast<short>(m));
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  uint32_t seen = 0;
  uint32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    alignas(16) uint16_t t[8];
    for (uint32_t j = 0; j < 8; ++j) {
      uint32_t w = load_be16(s + 2 * (k + j));
      seen |= w;
      t[j] = table[kFx == Fx::kNormal ? w : w & ~1u];
    }
    __m128i h = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
    __m128i old_pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
    __m128i out;
    if constexpr (kFx == Fx::kBlendAll) {
      out = simd_blend(h, old_pixels, mask);
    } else {
      __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * k));
      w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
      if constexpr (kFx == Fx::kBlendOdd) {
        __m128i odd = _mm_cmpeq_epi16(_mm_and_si128(w, one), one);
        h = simd_select(odd, simd_blend(h, old_pixels, mask), h);
      }
      out = simd_select(_mm_cmpeq_epi16(w, zero), old_pixels, h);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), out);
  }
  if (seen) r.content = true;
  if (k < n) full_colour_run<kFx>(d + k, s + 2 * k, n - k, table, m, r);
}
#endif

// One run of the 1024 page: every code is drawn whose host colour is not 0.
template <Fx kFx>
inline void page1024_run(uint16_t* d, const uint8_t* s, uint32_t n, const uint16_t* pal, uint16_t m, LineResult& r) {
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t c = s[k] & 0xF;
    if (c) r.content = true;
    if constexpr (kFx == Fx::kBlendAll) {
      d[k] = blend(pal[c & ~1u], d[k], m);
    } else {
      if (kFx == Fx::kBlendOdd) {
        if (c == 0) continue;
        if (c & 1) {
          d[k] = blend(pal[c & ~1u], d[k], m);
          continue;
        }
      }
      uint16_t h = pal[c];
      if (h) d[k] = h;
    }
  }
}

enum class Layout { k16, k256, k65536, k1024 };

struct PageJob {
  Layout layout;
  uint32_t page;  // 0-3 (16 colours), 0-1 (256)
  uint8_t on_mask;
  Fx fx;
  bool zero;  // zero-colour mode
};

uint32_t page_y_scroll(uint32_t page) { return machine.crtc.reg[13 + 2 * page]; }

template <Fx kFx, bool kZero>
void draw_page_lines(FrameContext& f, const PageJob& job, bool drawn, const uint16_t* x_scroll) {
  VideoState& v = machine.video;
  const uint16_t* pal = v.host_palette;
  const uint16_t m = f.out->blend_mask;
  const bool wide = job.layout == Layout::k1024;
  const uint32_t wrap = wide ? 1023 : 511;
  const uint32_t y_scroll = page_y_scroll(job.layout == Layout::k16 || job.layout == Layout::k256 ? job.page : 0);
  const uint32_t flag_base = job.layout == Layout::k16 || job.layout == Layout::k256 ? job.page * 512 : 0;
  const uint16_t fill = job.layout == Layout::k65536 ? 0 : pal[0];
  const uint32_t width = static_cast<uint32_t>(f.width);
  const uint8_t* s = store();
  [[maybe_unused]] const bool simd = pixel_simd_enabled();
  bool zero_seen = false;

  for (int32_t i = 0; i < f.lines; ++i) {
    if (!v.redraw[i]) continue;
    uint16_t* row = picture_row(*f.out, i);
    if (!drawn) {
      for (uint32_t k = 0; k < width; ++k) row[k] = fill;
    }
    uint32_t r = f.raster_of(i);
    uint32_t y = (y_scroll + static_cast<uint32_t>(i)) & wrap;
    uint8_t& content = v.graphic_content[flag_base + y];
    if (!content || !(f.r2[r] & job.on_mask)) continue;
    uint32_t x = x_scroll[r] & wrap;
    const uint16_t* saved = g_saved + static_cast<size_t>(i) * kMaxPictureWidth;
    LineResult res;
    // The line is drawn in runs that end where the page wraps.
    for (uint32_t done = 0; done < width;) {
      uint32_t n = wrap + 1 - x;
      if (n > width - done) n = width - done;
      uint16_t* d = row + done;
      switch (job.layout) {
        case Layout::k16:
          indexed_run<kFx, kZero>(d, s + job.page * kPageBytes + y * 512 + x, n, 0x0F, pal, m, saved + done, res);
          break;
        case Layout::k256:
          indexed_run<kFx, kZero>(d, s + job.page * kPageBytes + y * 512 + x, n, 0xFF, pal, m, saved + done, res);
          break;
        case Layout::k65536:
#if KORU_PIXEL_SIMD
          if (simd) {
            full_colour_run_simd<kFx>(d, s + y * 1024 + 2 * x, n, v.colour_table, m, res);
            break;
          }
#endif
          full_colour_run<kFx>(d, s + y * 1024 + 2 * x, n, v.colour_table, m, res);
          break;
        case Layout::k1024: page1024_run<kFx>(d, s + y * 1024 + x, n, pal, m, res); break;
      }
      done += n;
      x = 0;
    }
    content = res.content ? 1 : 0;
    zero_seen |= res.zero_seen;
  }
  if (zero_seen) v.graphic_zero_seen = 1;
}

template <Fx kFx>
void draw_page_fx(FrameContext& f, const PageJob& job, bool drawn, const uint16_t* x_scroll) {
  if (job.zero) {
    draw_page_lines<kFx, true>(f, job, drawn, x_scroll);
  } else {
    draw_page_lines<kFx, false>(f, job, drawn, x_scroll);
  }
}

// Page p's X scroll per raster line shown: the frame-start value, or the filled table when
// the scroll was written during the frame.
uint16_t g_x_scroll[4][kRasterLines];

const uint16_t* x_scroll_table(const FrameContext& f, uint32_t page) {
  const RasterLog& log = machine.raster_log;
  uint16_t* t = g_x_scroll[page];
  uint16_t v = log.graphic_x[page][0] & 0x7FFF;
  if (!log.graphic_changed) {
    for (uint32_t i = 0; i < f.raster_lines; ++i) t[i] = v;
    return t;
  }
  for (uint32_t i = 0; i < f.raster_lines; ++i) {
    if (log.graphic_x[page][i] & kLogged16) v = log.graphic_x[page][i] & 0x7FFF;
    t[i] = v;
  }
  return t;
}

void draw_page(FrameContext& f, PageJob job, bool drawn) {
  const uint16_t* xs = x_scroll_table(f, job.layout == Layout::k16 || job.layout == Layout::k256 ? job.page : 0);
  switch (job.fx) {
    case Fx::kNormal: draw_page_fx<Fx::kNormal>(f, job, drawn, xs); break;
    case Fx::kBlendAll: draw_page_fx<Fx::kBlendAll>(f, job, drawn, xs); break;
    case Fx::kBlendOdd: draw_page_fx<Fx::kBlendOdd>(f, job, drawn, xs); break;
  }
}

// Half-tone applies to the front page only; B/P (live R2 high bit 2) keeps even codes
// opaque and code 0 transparent.
Fx front_fx(const FrameContext& f, bool front) {
  if (!front || !f.half_tone) return Fx::kNormal;
  return (machine.vc.reg[4] & 0x04) ? Fx::kBlendOdd : Fx::kBlendAll;
}

// ---- the 16-colour pages in one pass ----
// Without half-tone or the zero-colour mode, the pages of a 16-colour line can be laid
// over each other in registers, back to front, and each output pixel stored once.

struct ActivePage {
  const uint8_t* line;  // the page's source line
  uint32_t x;           // its next source column
  uint8_t* content;     // its line's has-content flag
  uint8_t any;          // a non-zero code was seen on this line
};

#if KORU_PIXEL_SIMD
// The pages share the palette, so the front-most drawn code of each pixel is chosen on
// bytes, sixteen pixels a register, and looked up once. `lo`/`hi` have code 0 cleared: a
// looked-up colour of 0 then means "the pixel below stays", and the new colour can be
// or-ed over the kept pixels; `full_lo`/`full_hi` are the plain colours (code 0 is the
// back colour, for a line drawn from the back).
struct Pages16Palette {
  __m128i lo;
  __m128i hi;
  __m128i full_lo;
  __m128i full_hi;
  __m128i keep;   // codes that leave the pixel below: 0 and codes of host colour 0
  __m128i black;  // codes 1-15 of host colour 0, for the zero-colour marks
};

// `kCount` pages over a run of `len` pixels; `kFill` starts from the back colour instead of
// the row, `kBlack` gathers the zero-colour marks (only needed when some code 1-15 has host
// colour 0).
template <int kCount, bool kFill, bool kBlack>
KORU_SIMD_TARGET void pages16_run(uint16_t* d, ActivePage* pages, uint32_t len, const Pages16Palette& sp,
                                  const uint16_t* pal, uint16_t fill_colour, bool& zero_seen) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i zero = _mm_setzero_si128();
  const uint8_t* src[kCount];
  __m128i any[kCount];
  for (int p = 0; p < kCount; ++p) {
    src[p] = pages[p].line + pages[p].x;
    any[p] = zero;
  }
  __m128i zero_hit = zero;
  uint32_t k = 0;
  for (; k + 16 <= len; k += 16) {
    // The drawn code of each pixel, back to front; 0 where every page leaves the pixel below.
    __m128i code = zero;
    for (int p = 0; p < kCount; ++p) {
      __m128i c = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src[p] + k)), nibble);
      any[p] = _mm_or_si128(any[p], c);
      __m128i keep = _mm_shuffle_epi8(sp.keep, c);
      if constexpr (kBlack) zero_hit = _mm_or_si128(zero_hit, _mm_shuffle_epi8(sp.black, c));
      code = _mm_or_si128(_mm_and_si128(keep, code), _mm_andnot_si128(keep, c));
    }
    if constexpr (kFill) {
      // Below the pages lies the back colour, code 0's colour.
      __m128i lo = _mm_shuffle_epi8(sp.full_lo, code);
      __m128i hi = _mm_shuffle_epi8(sp.full_hi, code);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_unpacklo_epi8(lo, hi));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k + 8), _mm_unpackhi_epi8(lo, hi));
    } else {
      __m128i lo = _mm_shuffle_epi8(sp.lo, code);
      __m128i hi = _mm_shuffle_epi8(sp.hi, code);
      __m128i h0 = _mm_unpacklo_epi8(lo, hi);
      __m128i h1 = _mm_unpackhi_epi8(lo, hi);
      __m128i a0 = _mm_loadu_si128(reinterpret_cast<__m128i*>(d + k));
      __m128i a1 = _mm_loadu_si128(reinterpret_cast<__m128i*>(d + k + 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                       _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi16(h0, zero), a0), h0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k + 8),
                       _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi16(h1, zero), a1), h1));
    }
  }
  for (int p = 0; p < kCount; ++p) {
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any[p], zero)) != 0xFFFF) pages[p].any = 1;
  }
  if (kBlack && _mm_movemask_epi8(zero_hit)) zero_seen = true;
  for (; k < len; ++k) {
    uint16_t out = kFill ? fill_colour : d[k];
    for (int p = 0; p < kCount; ++p) {
      uint32_t c = src[p][k] & 0x0F;
      if (!c) continue;
      pages[p].any = 1;
      if (pal[c]) {
        out = pal[c];
      } else {
        zero_seen = true;
      }
    }
    d[k] = out;
  }
}

using Pages16Run = void (*)(uint16_t*, ActivePage*, uint32_t, const Pages16Palette&, const uint16_t*, uint16_t, bool&);

template <int kCount>
Pages16Run pages16_run_for(bool fill, bool black) {
  if (fill) return black ? pages16_run<kCount, true, true> : pages16_run<kCount, true, false>;
  return black ? pages16_run<kCount, false, true> : pages16_run<kCount, false, false>;
}

Pages16Run pages16_run_for(int count, bool fill, bool black) {
  switch (count) {
    case 1: return pages16_run_for<1>(fill, black);
    case 2: return pages16_run_for<2>(fill, black);
    case 3: return pages16_run_for<3>(fill, black);
    default: return pages16_run_for<4>(fill, black);
  }
}

// The pages of `job` order (back to front) that are on, line by line.
void draw_pages16_combined(FrameContext& f, const PageJob* jobs, int count, bool drawn) {
  VideoState& v = machine.video;
  const uint16_t* pal = v.host_palette;
  const SimdPalette full = simd_palette(pal);
  alignas(16) uint16_t cleared[16];
  bool black = false;
  for (int c = 0; c < 16; ++c) {
    cleared[c] = c == 0 ? 0 : pal[c];
    black |= c != 0 && pal[c] == 0;
  }
  const SimdPalette without_zero = simd_palette(cleared);
  const Pages16Palette sp = {without_zero.lo, without_zero.hi, full.lo, full.hi, full.keep, full.black};
  const uint32_t width = static_cast<uint32_t>(f.width);
  const uint8_t* s = store();
  const uint16_t* xs[4];
  for (int j = 0; j < count; ++j) xs[j] = x_scroll_table(f, jobs[j].page);
  bool zero_seen = false;
  for (int32_t i = 0; i < f.lines; ++i) {
    if (!v.redraw[i]) continue;
    uint16_t* row = picture_row(*f.out, i);
    uint32_t r = f.raster_of(i);
    ActivePage active[4];
    int n = 0;
    for (int j = 0; j < count; ++j) {
      uint32_t page = jobs[j].page;
      uint32_t y = (page_y_scroll(page) + static_cast<uint32_t>(i)) & 511;
      uint8_t& content = v.graphic_content[page * 512 + y];
      if (!content || !(f.r2[r] & jobs[j].on_mask)) continue;
      active[n++] = {s + page * kPageBytes + y * 512, xs[j][r] & 511u, &content, 0};
    }
    if (n == 0) {
      if (!drawn) {
        for (uint32_t k = 0; k < width; ++k) row[k] = pal[0];
      }
      continue;
    }
    // Runs that end where one of the pages wraps.
    for (uint32_t done = 0; done < width;) {
      uint32_t len = width - done;
      for (int p = 0; p < n; ++p) {
        if (512 - active[p].x < len) len = 512 - active[p].x;
      }
      pages16_run_for(n, !drawn, black)(row + done, active, len, sp, pal, pal[0], zero_seen);
      for (int p = 0; p < n; ++p) active[p].x = (active[p].x + len) & 511;
      done += len;
    }
    for (int p = 0; p < n; ++p) *active[p].content = active[p].any;
  }
  if (zero_seen) v.graphic_zero_seen = 1;
}
#endif

bool hidden(uint32_t position) { return machine.options.display_off[kHideGraphic0 + position] != 0; }

uint32_t bit_count(uint32_t v) { return static_cast<uint32_t>(__builtin_popcount(v)); }

}  // namespace

void install_graphic_pages() {
  VideoState& v = machine.video;
  machine.vc.palette_writes = 100;  // the next palette check redraws everything
  rebuild_colour_table();
  uint32_t mode = r20_mode();
  if (mode != v.store_mode) {
    store_to_picture(v.store_mode);
    picture_to_store(mode);
    v.store_mode = mode;
    std::memset(v.graphic_written, 1, sizeof v.graphic_written);
  }
  for (uint32_t p = kFirstPage + 4; p < kFirstPage + 16; ++p) {
    set_page_reads(p, default_read8, default_read16, default_read32);
    set_page_writes(p, default_write8, default_write16, default_write32);
    set_page_fetch(p, false);
  }
  switch (mode) {
    case 0:
      install_pages(kFirstPage, 16, byte_read8, byte_read16, byte_read32, byte_write8<false>, byte_write16<false>,
                    byte_write32<false>);
      break;
    case 1:
      install_pages(kFirstPage, 8, byte_read8, byte_read16, byte_read32, byte_write8<false>, byte_write16<false>,
                    byte_write32<false>);
      break;
    case 3:
      install_pages(kFirstPage, 4, ram_read8, ram_read16, ram_read32, word_write8, word_write16, word_write32);
      break;
    default:
      // Mode 2 and modes 5-7 behave as the 1024 mode.
      install_pages(kFirstPage, 16, byte_read8, byte_read16, byte_read32, byte_write8<true>, byte_write16<true>,
                    byte_write32<true>);
      break;
  }
}

void fast_clear() {
  const Crtc& c = machine.crtc;
  uint32_t mask = c.reg[21] & 0xF;
  uint32_t lines = (c.reg[20] & 0x04) ? 512 : 256;
  uint8_t* s = store();
  auto clear = [&](uint8_t* base, uint32_t y, uint32_t wrap, uint32_t bytes) {
    for (uint32_t i = 0; i < lines; ++i) std::memset(base + ((y + i) & wrap) * bytes, 0, bytes);
  };
  switch (r20_mode()) {
    case 0:
      for (uint32_t p = 0; p < 4; ++p) {
        if (mask & (1u << p)) clear(s + p * kPageBytes, c.reg[13 + 2 * p], 511, 512);
      }
      break;
    case 1:
      if (mask & 3) clear(s, c.reg[13], 511, 512);
      if (mask & 0xC) clear(s + kPageBytes, c.reg[17], 511, 512);
      break;
    case 3:
      if (mask) clear(s, c.reg[13], 511, 1024);
      break;
    case 4: clear(s, c.reg[13], 1023, 1024); break;
    default: break;
  }
  force_full_redraw();
}

bool draw_graphics(FrameContext& f, bool drawn) {
  VideoState& v = machine.video;
  const uint8_t e = f.layers_on;
  const uint8_t order = v.latch[3];  // R1 low byte: page at each priority position
  const uint32_t mode = r20_mode();

  // Zero-colour mode: a page pixel of host colour 0 shows what lies below all graphic
  // pages, not the page behind it. The picture below is kept apart from the frame buffer,
  // so any display width can use it.
  bool zero = false;
  if (v.graphic_zero_seen && machine.options.gpriority && drawn && bit_count(e & 0x0F) > 1) {
    for (int32_t i = 0; i < f.lines; ++i) {
      if (v.redraw[i]) {
        std::memcpy(g_saved + static_cast<size_t>(i) * kMaxPictureWidth, picture_row(*f.out, i),
                    static_cast<size_t>(f.width) * 2);
      }
    }
    append_layer_text("(G.Zp)");
    zero = true;
  }
  v.graphic_zero_seen = 0;

  char tag[16];
  switch (mode) {
    case 0: {
      PageJob jobs[4];
      int count = 0;
      for (int32_t q = 3; q >= 0; --q) {
        uint32_t pos = static_cast<uint32_t>(q);
        uint8_t mask = static_cast<uint8_t>(1u << pos);
        if (hidden(pos) || !(e & mask)) continue;
        uint32_t page = (order >> (2 * pos)) & 3;
        jobs[count++] = {Layout::k16, page, mask, front_fx(f, pos == 0), zero};
        std::snprintf(tag, sizeof tag, "G4(%u)", page);
        append_layer_text(tag);
      }
      if (count == 0) break;
#if KORU_PIXEL_SIMD
      if (pixel_simd_enabled() && !zero && jobs[count - 1].fx == Fx::kNormal) {
        draw_pages16_combined(f, jobs, count, drawn);
        drawn = true;
        break;
      }
#endif
      for (int j = 0; j < count; ++j) {
        draw_page(f, jobs[j], drawn);
        drawn = true;
      }
      break;
    }
    case 1: {
      const uint32_t pages[2] = {(order & 2u) / 2, ((order >> 4) & 2u) / 2};
      const uint8_t masks[2] = {0x03, 0x0C};
      for (int32_t q = 1; q >= 0; --q) {
        uint32_t pos = static_cast<uint32_t>(q);
        if (hidden(pos) || !(e & masks[pos])) continue;
        draw_page(f, {Layout::k256, pages[pos], masks[pos], front_fx(f, pos == 0), zero}, drawn);
        drawn = true;
        std::snprintf(tag, sizeof tag, "G8(%u)", pages[pos]);
        append_layer_text(tag);
      }
      break;
    }
    case 3:
      if ((e & 0x0F) && (v.latch[1] & 7) == 3 && !hidden(0)) {
        draw_page(f, {Layout::k65536, 0, 0x0F, front_fx(f, true), false}, drawn);
        drawn = true;
        append_layer_text("G16(1)");
      }
      break;
    default:
      if ((e & 0x10) && !hidden(0)) {
        draw_page(f, {Layout::k1024, 0, 0x10, front_fx(f, true), false}, drawn);
        drawn = true;
        append_layer_text("G41(1)");
      }
      break;
  }
  return drawn;
}

void draw_special_priority(FrameContext& f) {
  VideoState& v = machine.video;
  const uint8_t order = v.latch[3];
  uint32_t mode = r20_mode();
  uint32_t page;
  uint8_t mask;
  if (mode == 1) {
    page = (order & 2u) / 2;
    mask = 0x0C;
  } else if (mode == 0) {
    page = order & 3u;
    mask = 0x08;
  } else {
    return;
  }
  const uint16_t* pal = v.host_palette;
  const uint16_t* xs = x_scroll_table(f, page);
  const uint32_t code_mask = mode == 0 ? 0x0F : 0xFF;
  const uint32_t width = static_cast<uint32_t>(f.width);
  const uint8_t* s = store() + page * kPageBytes;
  for (int32_t i = 0; i < f.lines; ++i) {
    if (!v.redraw[i]) continue;
    uint32_t r = f.raster_of(i);
    uint32_t y = (page_y_scroll(page) + static_cast<uint32_t>(i)) & 511;
    if (!v.graphic_content[page * 512 + y] || !(f.r2[r] & mask)) continue;
    uint16_t* row = picture_row(*f.out, i);
    const uint8_t* line = s + y * 512;
    uint32_t x = xs[r];
    for (uint32_t k = 0; k < width; ++k) {
      uint32_t c = line[(x + k) & 511] & code_mask;
      if (!(c & 1)) continue;
      uint16_t h = pal[c];
      if (h) row[k] = h;
    }
  }
}

}  // namespace koru
