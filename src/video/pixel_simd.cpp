// The SSSE3 row routines of the renderers and the run-time check that chooses them.

#include "video/pixel_simd.h"

namespace koru {
namespace {

bool initial_simd() {
#if KORU_PIXEL_SIMD
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}

bool g_simd = initial_simd();

}  // namespace

bool pixel_simd_enabled() { return g_simd; }

void set_pixel_simd(bool on) { g_simd = on && initial_simd(); }

}  // namespace koru
