// Rotates: ROL, ROR (X kept) and ROXL, ROXR (through X, over size + 1 bits).

#include "cpu/mc68_shf.h"

namespace koru {
namespace {

using shift_line::ccr_of;
using shift_line::Shifted;

// A rotation by a multiple of the size leaves the operand, but C still takes the last
// bit rotated out: the places are ((count - 1) modulo the size) + 1.
template <int S>
constexpr uint32_t rotate_places(uint32_t count) {
  return ((count - 1) & (S * 8 - 1)) + 1;
}

struct Rol {
  static constexpr bool kZeroCountKeeps = true;
  template <int S>
  static Shifted apply(uint32_t v, uint32_t count, uint32_t x) {
    uint32_t n = rotate_places<S>(count);
    uint64_t wide = v;
    uint32_t result = static_cast<uint32_t>((wide << n) | (wide >> (S * 8 - n))) & Size<S>::mask;
    return {result, ccr_of<S>(result, result & 1, x, false)};
  }
};

struct Ror {
  static constexpr bool kZeroCountKeeps = true;
  template <int S>
  static Shifted apply(uint32_t v, uint32_t count, uint32_t x) {
    uint32_t n = rotate_places<S>(count);
    uint64_t wide = v;
    uint32_t result = static_cast<uint32_t>((wide >> n) | (wide << (S * 8 - n))) & Size<S>::mask;
    return {result, ccr_of<S>(result, result & Size<S>::msb, x, false)};
  }
};

// X sits above the operand as bit `size`; the count is taken modulo size + 1, and a
// count of 0 (or of size + 1) leaves operand and X and copies X to C.
template <int S>
constexpr uint64_t kThroughXMask = (uint64_t{1} << (S * 8 + 1)) - 1;

struct Roxl {
  static constexpr bool kZeroCountKeeps = false;
  template <int S>
  static Shifted apply(uint32_t v, uint32_t count, uint32_t x) {
    constexpr uint32_t kBits = S * 8 + 1;
    uint32_t n = count % kBits;
    uint64_t wide = static_cast<uint64_t>(x) << (S * 8) | v;
    wide = ((wide << n) | (wide >> (kBits - n))) & kThroughXMask<S>;
    uint32_t result = static_cast<uint32_t>(wide) & Size<S>::mask;
    uint32_t out = static_cast<uint32_t>(wide >> (S * 8));
    return {result, ccr_of<S>(result, out, out, false)};
  }
};

struct Roxr {
  static constexpr bool kZeroCountKeeps = false;
  template <int S>
  static Shifted apply(uint32_t v, uint32_t count, uint32_t x) {
    constexpr uint32_t kBits = S * 8 + 1;
    uint32_t n = count % kBits;
    uint64_t wide = static_cast<uint64_t>(x) << (S * 8) | v;
    wide = ((wide >> n) | (wide << (kBits - n))) & kThroughXMask<S>;
    uint32_t result = static_cast<uint32_t>(wide) & Size<S>::mask;
    uint32_t out = static_cast<uint32_t>(wide >> (S * 8));
    return {result, ccr_of<S>(result, out, out, false)};
  }
};

}  // namespace

void build_rotate() {
  shift_line::build_pair<Ror, Rol>(3);
  shift_line::build_pair<Roxr, Roxl>(2);
}

}  // namespace koru
