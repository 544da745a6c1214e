// The text plane's bus handlers (simultaneous planes, bit mask) and its renderer.

#include "video/vid_text.h"

#include <array>
#include <cstring>

#include "cpu/memory.h"
#include "machine/machine_state.h"
#include "video/pixel_simd.h"
#include "video/video.h"
#include "video/video_output.h"

namespace koru {
namespace {

constexpr uint32_t kLineBytes = 128;
constexpr uint8_t kTextOn = 0x20;  // R2 low byte
constexpr uint8_t kAh = 0x40;      // R2 high byte

void mark_line(uint32_t offset) { machine.video.text_written[(offset >> 7) & 0x3FF] = 1; }

// Stores a byte (N = 1) or word (N = 2) as the CRTC's access controls say: into every
// plane R21 selects in simultaneous access, else at the address itself; with the bit
// mask on, the 1 bits of R23 keep the old VRAM bits.
template <int N>
void text_store(uint32_t a, uint32_t v) {
  const Crtc& c = machine.crtc;
  const uint16_t r21 = c.reg[21];
  uint32_t offset = a & (kTextPlaneSize - 1);
  bool masked = kR21BitMask.in(r21);
  uint32_t mask = 0;
  if (masked) mask = N == 2 ? c.reg[23] : (a & 1) ? (c.reg[23] & 0xFF) : (c.reg[23] >> 8);
  auto put = [&](uint8_t* p) {
    uint32_t old = N == 2 ? load_be16(p) : *p;
    uint32_t value = masked ? (old & mask) | (v & ~mask) : v;
    if constexpr (N == 2) {
      store_be16(p, value);
    } else {
      store_8(p, value);
    }
  };
  if (kR21Simultaneous.in(r21)) {
    uint32_t planes = kR21SimultaneousPlanes.of(r21);
    if (planes == 0) return;
    uint8_t* base = machine.ram + kTextVramBase + offset;
    for (uint32_t p = 0; p < 4; ++p) {
      if (planes & (1u << p)) put(base + p * kTextPlaneSize);
    }
  } else {
    put(machine.ram + a);
  }
  mark_line(offset);
}

// Byte k of spread[b] is bit 7 - k of b: the eight pixels of a plane byte, left first.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint64_t v = 0;
    for (uint32_t k = 0; k < 8; ++k) v |= static_cast<uint64_t>((b >> (7 - k)) & 1) << (8 * k);
    t[b] = v;
  }
  return t;
}();

}  // namespace

void text_write8(uint32_t a, uint32_t v) { text_store<1>(a, v & 0xFF); }
void text_write16(uint32_t a, uint32_t v) { text_store<2>(a, v & 0xFFFF); }
void text_write32(uint32_t a, uint32_t v) {
  if (kR21BitMask.in(machine.crtc.reg[21])) {
    text_store<2>(a + 2, v & 0xFFFF);  // the masked long is two word writes, low word first
    text_store<2>(a, v >> 16);
  } else {
    text_store<2>(a, v >> 16);
    text_store<2>(a + 2, v & 0xFFFF);
  }
}

void install_text_pages() {
  for (uint32_t page = kTextVramBase >> kPageShift; page < (kTextVramBase >> kPageShift) + 4; ++page) {
    set_page_reads(page, ram_read8, ram_read16, ram_read32);
    set_page_writes(page, text_write8, text_write16, text_write32);
    set_page_fetch(page, true);
  }
}

void mark_text_lines_written(uint32_t first, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) machine.video.text_written[(first + i) & 0x3FF] = 1;
}

namespace {

// One text line's plane bytes and how its groups are drawn.
struct TextLine {
  const uint8_t* plane[4];
  uint32_t b0;          // first byte of the line shown
  const uint16_t* pal;  // the text palette (HostPalette entries 256-271)
  uint16_t mask;        // half-blend mask
  bool opaque;          // nothing drawn before: every pixel takes its palette colour
  bool ah;              // colour 0 blends palette entry 0 with the pixel below
};

// Groups [from, to) of eight pixels at d (d points at group `from`); returns whether any
// group had a non-zero pixel.
bool text_groups(const TextLine& t, uint16_t* d, uint32_t from, uint32_t to) {
  const uint16_t pal0 = t.pal[0];
  bool content = false;
  for (uint32_t j = from; j < to; ++j, d += 8) {
    uint32_t b = (t.b0 + j) & (kLineBytes - 1);
    uint32_t a0 = t.plane[0][b], a1 = t.plane[1][b], a2 = t.plane[2][b], a3 = t.plane[3][b];
    if ((a0 | a1 | a2 | a3) == 0) {
      if (t.opaque) {
        for (int k = 0; k < 8; ++k) d[k] = pal0;
      } else if (t.ah) {
        for (int k = 0; k < 8; ++k) d[k] = blend(pal0, d[k], t.mask);
      }
      continue;
    }
    content = true;
    uint64_t colours = kSpread[a0] | kSpread[a1] << 1 | kSpread[a2] << 2 | kSpread[a3] << 3;
    if (t.opaque) {
      for (int k = 0; k < 8; ++k) d[k] = t.pal[(colours >> (8 * k)) & 15];
      continue;
    }
    for (int k = 0; k < 8; ++k) {
      uint32_t code = (colours >> (8 * k)) & 15;
      if (code != 0) {
        uint16_t h = t.pal[code];
        if (h != 0) d[k] = h;
      } else if (t.ah) {
        d[k] = blend(pal0, d[k], t.mask);
      }
    }
  }
  return content;
}

#if KORU_PIXEL_SIMD
// Two groups (sixteen pixels) at a time; an odd last group goes to text_groups.
struct TextSimd {
  SimdPalette sp;
  SimdPalette cleared;  // the same with code 0's colour cleared: a looked-up 0 keeps the pixel below
  __m128i bits;         // the bit of each pixel within its plane byte
  __m128i pal0;
  __m128i mask;
};

// Sixteen pixels at `out`; plane[p] byte k holds plane p's byte of pixel k.
[[gnu::always_inline]] KORU_SIMD_TARGET inline void text_pixels16(const TextLine& t, const TextSimd& k,
                                                                  const __m128i plane[4], __m128i* out) {
  const __m128i zero = _mm_setzero_si128();
  __m128i code = zero;
  for (int p = 0; p < 4; ++p) {
    __m128i set = _mm_cmpeq_epi8(_mm_and_si128(plane[p], k.bits), k.bits);
    code = _mm_or_si128(code, _mm_and_si128(set, _mm_set1_epi8(static_cast<char>(1 << p))));
  }
  __m128i h0, h1;
  if (!t.opaque && !t.ah) {
    // Colour 0 and host colour 0 both leave the pixel below.
    simd_lookup(k.cleared, code, h0, h1);
    __m128i old0 = _mm_loadu_si128(out), old1 = _mm_loadu_si128(out + 1);
    _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi16(h0, zero), old0), h0));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi16(h1, zero), old1), h1));
    return;
  }
  simd_lookup(k.sp, code, h0, h1);
  if (t.opaque) {
    _mm_storeu_si128(out, h0);
    _mm_storeu_si128(out + 1, h1);
    return;
  }
  __m128i cz = _mm_cmpeq_epi8(code, zero);
  __m128i halves[2] = {h0, h1};
  __m128i czs[2] = {simd_widen_lo(cz), simd_widen_hi(cz)};
  __m128i black = _mm_shuffle_epi8(k.sp.black, code);
  __m128i blacks[2] = {simd_widen_lo(black), simd_widen_hi(black)};
  for (int q = 0; q < 2; ++q) {
    __m128i old_pixels = _mm_loadu_si128(out + q);
    // Colour 0: blended with AH, else left; other colours: drawn unless host colour 0.
    __m128i below = t.ah ? simd_blend(k.pal0, old_pixels, k.mask) : old_pixels;
    __m128i pixels = simd_select(blacks[q], old_pixels, halves[q]);
    _mm_storeu_si128(out + q, simd_select(czs[q], below, pixels));
  }
}

// Sixteen pixels whose plane bytes are all zero.
[[gnu::always_inline]] KORU_SIMD_TARGET inline void text_empty16(const TextLine& t, const TextSimd& k, __m128i* out) {
  if (t.opaque) {
    _mm_storeu_si128(out, k.pal0);
    _mm_storeu_si128(out + 1, k.pal0);
  } else if (t.ah) {
    _mm_storeu_si128(out, simd_blend(k.pal0, _mm_loadu_si128(out), k.mask));
    _mm_storeu_si128(out + 1, simd_blend(k.pal0, _mm_loadu_si128(out + 1), k.mask));
  }
}

// Two groups (sixteen pixels) at a time, sixteen groups at a time where the line's bytes
// do not wrap; an odd last group goes to text_groups.
KORU_SIMD_TARGET bool text_groups_simd(const TextLine& t, uint16_t* d, uint32_t count) {
  TextSimd k;
  k.sp = simd_palette(t.pal);
  alignas(16) uint16_t cleared[16];
  for (int c = 0; c < 16; ++c) cleared[c] = c == 0 ? 0 : t.pal[c];
  k.cleared = simd_palette(cleared);
  k.bits = _mm_setr_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  k.pal0 = _mm_set1_epi16(static_cast<short>(t.pal[0]));
  k.mask = _mm_set1_epi16(static_cast<short>(t.mask));
  // Byte k of pair q's shuffle: the byte of group 2q (pixels 0-7) or 2q + 1 (pixels 8-15).
  alignas(16) static constexpr int8_t kPairs[8][16] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
      {2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3},
      {4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5},
      {6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7},
      {8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9},
      {10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11},
      {12, 12, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13},
      {14, 14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15},
  };
  const __m128i zero = _mm_setzero_si128();
  bool content = false;
  uint32_t j = 0;
  while (j + 2 <= count) {
    uint32_t b = (t.b0 + j) & (kLineBytes - 1);
    if (j + 16 <= count && b + 16 <= kLineBytes) {
      __m128i bytes[4];
      for (int p = 0; p < 4; ++p) bytes[p] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.plane[p] + b));
      __m128i any = _mm_or_si128(_mm_or_si128(bytes[0], bytes[1]), _mm_or_si128(bytes[2], bytes[3]));
      uint32_t empty = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)));
      if (empty != 0xFFFF) content = true;
      for (int q = 0; q < 8; ++q) {
        __m128i* out = reinterpret_cast<__m128i*>(d + 16 * q);
        if (((empty >> (2 * q)) & 3) == 3) {
          text_empty16(t, k, out);
          continue;
        }
        __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kPairs[q]));
        __m128i plane[4];
        for (int p = 0; p < 4; ++p) plane[p] = _mm_shuffle_epi8(bytes[p], order);
        text_pixels16(t, k, plane, out);
      }
      j += 16;
      d += 128;
      continue;
    }
    uint32_t b1 = (t.b0 + j + 1) & (kLineBytes - 1);
    uint32_t w[4];
    for (int p = 0; p < 4; ++p) {
      w[p] = static_cast<uint32_t>(t.plane[p][b]) | static_cast<uint32_t>(t.plane[p][b1]) << 8;
    }
    __m128i* out = reinterpret_cast<__m128i*>(d);
    if ((w[0] | w[1] | w[2] | w[3]) == 0) {
      text_empty16(t, k, out);
    } else {
      content = true;
      __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kPairs[0]));
      __m128i plane[4];
      for (int p = 0; p < 4; ++p) plane[p] = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(w[p])), order);
      text_pixels16(t, k, plane, out);
    }
    j += 2;
    d += 16;
  }
  if (j < count) content |= text_groups(t, d, j, count);
  return content;
}
#endif

}  // namespace

bool draw_text(FrameContext& f, bool drawn) {
  if (!(f.layers_on & kTextOn)) return drawn;
  append_layer_text("T1");
  VideoState& v = machine.video;
  const Crtc& c = machine.crtc;
  const bool ah = machine.vc.reg[4] & kAh;
  const uint32_t x = c.reg[10], y = c.reg[11];
  const uint32_t fine = x & 7;
  // The groups start left of the picture by the fine scroll; none runs past the buffer.
  uint32_t count = static_cast<uint32_t>(f.width + 8) / 8;
  uint32_t room = (kFrameWidth - kPictureOrigin + fine) / 8;
  if (count > room) count = room;
  const uint8_t* vram = machine.ram + kTextVramBase;
  const bool simd = pixel_simd_enabled();
  TextLine t{{}, x >> 3, v.host_palette + 256, f.out->blend_mask, !drawn, ah};

  for (int32_t i = 0; i < f.lines; ++i) {
    if (!v.redraw[i]) continue;
    uint16_t* row = picture_row(*f.out, i);
    if (!(f.r2[f.raster_of(i)] & kTextOn)) {
      if (!drawn) std::memset(row, 0, static_cast<size_t>(f.width) * 2);
      continue;
    }
    uint32_t s = (y + static_cast<uint32_t>(i)) & 0x3FF;
    if (drawn && !v.text_content[s] && !ah) continue;
    for (uint32_t p = 0; p < 4; ++p) t.plane[p] = vram + p * kTextPlaneSize + s * kLineBytes;
    bool content;
#if KORU_PIXEL_SIMD
    content = simd ? text_groups_simd(t, row - fine, count) : text_groups(t, row - fine, 0, count);
#else
    (void)simd;
    content = text_groups(t, row - fine, 0, count);
#endif
    v.text_content[s] = content ? 1 : 0;
  }
  return true;
}

}  // namespace koru
