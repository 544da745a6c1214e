// Arithmetic and logical shifts: ASL, ASR, LSL, LSR. X and C take the last bit shifted
// out; a register count of 0 only tests the operand. Counts beyond the operand size
// shift everything out: the operand is held in 64 bits, so no count needs a case of
// its own.

#include "cpu/mc68_shf.h"

namespace koru {
namespace {

using shift_line::ccr_of;
using shift_line::Shifted;

struct Asl {
  static constexpr bool kZeroCountKeeps = true;
  template <int S>
  static Shifted apply(uint32_t v, uint32_t count, uint32_t) {
    constexpr int kBits = S * 8;
    uint64_t wide = static_cast<uint64_t>(v) << count;
    uint32_t result = static_cast<uint32_t>(wide) & Size<S>::mask;
    uint32_t carry = static_cast<uint32_t>(wide >> kBits) & 1;
    // V: the sign bit changed at some step, that is the count + 1 bits from the top
    // (counting the zeros shifted in once the operand is exhausted) are not all equal.
    int64_t top = static_cast<int64_t>(static_cast<uint64_t>(v) << (64 - kBits)) >> (63 - count);
    return {result, ccr_of<S>(result, carry, carry, top != 0 && top != -1)};
  }
};

struct Asr {
  static constexpr bool kZeroCountKeeps = true;
  template <int S>
  static Shifted apply(uint32_t v, uint32_t count, uint32_t) {
    int64_t wide = Size<S>::sign(v);
    uint32_t result = static_cast<uint32_t>(wide >> count) & Size<S>::mask;
    uint32_t carry = static_cast<uint32_t>(wide >> (count - 1)) & 1;
    return {result, ccr_of<S>(result, carry, carry, false)};
  }
};

struct Lsl {
  static constexpr bool kZeroCountKeeps = true;
  template <int S>
  static Shifted apply(uint32_t v, uint32_t count, uint32_t) {
    uint64_t wide = static_cast<uint64_t>(v) << count;
    uint32_t result = static_cast<uint32_t>(wide) & Size<S>::mask;
    uint32_t carry = static_cast<uint32_t>(wide >> (S * 8)) & 1;
    return {result, ccr_of<S>(result, carry, carry, false)};
  }
};

struct Lsr {
  static constexpr bool kZeroCountKeeps = true;
  template <int S>
  static Shifted apply(uint32_t v, uint32_t count, uint32_t) {
    uint64_t wide = v;
    uint32_t result = static_cast<uint32_t>(wide >> count);
    uint32_t carry = static_cast<uint32_t>(wide >> (count - 1)) & 1;
    return {result, ccr_of<S>(result, carry, carry, false)};
  }
};

}  // namespace

void build_shift() {
  shift_line::build_pair<Asr, Asl>(0);
  shift_line::build_pair<Lsr, Lsl>(1);
}

}  // namespace koru
