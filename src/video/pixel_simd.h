#pragma once
// Sixteen pixels at a time for the renderers' hot rows: 16-entry palette lookups with byte
// shuffles, transparency by masks, half-tone blends without carries between fields. Used
// where the host has SSSE3 (checked once at run time); the renderers keep their plain
// loops for other hosts and for the rules these rows do not cover.

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KORU_PIXEL_SIMD 1
#define KORU_SIMD_TARGET __attribute__((target("ssse3")))
#else
#define KORU_PIXEL_SIMD 0
#endif

namespace koru {

// Whether the renderers use the SSSE3 rows; tests turn them off to check the plain loops
// against them.
bool pixel_simd_enabled();
void set_pixel_simd(bool on);

#if KORU_PIXEL_SIMD

// A 16-entry palette of host colours as byte tables for shuffles: the colours' low and
// high bytes, which codes leave the pixel below (code 0 and codes of host colour 0), and
// which codes are real colours of host colour 0 (the zero-colour marks).
struct SimdPalette {
  __m128i lo;
  __m128i hi;
  __m128i keep;
  __m128i black;
};

KORU_SIMD_TARGET inline SimdPalette simd_palette(const uint16_t* p) {
  alignas(16) uint8_t lo[16], hi[16], keep[16], black[16];
  for (int i = 0; i < 16; ++i) {
    lo[i] = static_cast<uint8_t>(p[i]);
    hi[i] = static_cast<uint8_t>(p[i] >> 8);
    keep[i] = (i == 0 || p[i] == 0) ? 0xFF : 0;
    black[i] = (i != 0 && p[i] == 0) ? 0xFF : 0;
  }
  auto load = [](const uint8_t* t) { return _mm_load_si128(reinterpret_cast<const __m128i*>(t)); };
  return {load(lo), load(hi), load(keep), load(black)};
}

// Host colours of 16 codes (bytes 0-15): pixels 0-7 in `first`, 8-15 in `second`.
KORU_SIMD_TARGET inline void simd_lookup(const SimdPalette& p, __m128i codes, __m128i& first, __m128i& second) {
  __m128i lo = _mm_shuffle_epi8(p.lo, codes);
  __m128i hi = _mm_shuffle_epi8(p.hi, codes);
  first = _mm_unpacklo_epi8(lo, hi);
  second = _mm_unpackhi_epi8(lo, hi);
}

// Where `keep` is all ones the old pixel stays, elsewhere the new one is taken.
KORU_SIMD_TARGET inline __m128i simd_select(__m128i keep, __m128i old_pixels, __m128i new_pixels) {
  return _mm_or_si128(_mm_and_si128(keep, old_pixels), _mm_andnot_si128(keep, new_pixels));
}

// The half-tone blend ((a & m) + (b & m)) / 2: both halves are even, so halving first
// gives the same sum without a carry out of the top field.
KORU_SIMD_TARGET inline __m128i simd_blend(__m128i a, __m128i b, __m128i mask) {
  return _mm_add_epi16(_mm_srli_epi16(_mm_and_si128(a, mask), 1), _mm_srli_epi16(_mm_and_si128(b, mask), 1));
}

// Byte masks widened to the 16-bit pixels they describe.
KORU_SIMD_TARGET inline __m128i simd_widen_lo(__m128i bytes) { return _mm_unpacklo_epi8(bytes, bytes); }
KORU_SIMD_TARGET inline __m128i simd_widen_hi(__m128i bytes) { return _mm_unpackhi_epi8(bytes, bytes); }

#endif

}  // namespace koru
