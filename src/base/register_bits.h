#pragma once
// Named bits and fields of device registers: a mask in place, so code reads, tests and
// writes a register's parts by name instead of by literal.

#include <bit>
#include <cstdint>

namespace koru {

template <typename T>
struct RegisterBits {
  T mask;  // the bits, in place

  constexpr unsigned shift() const { return static_cast<unsigned>(std::countr_zero(mask)); }
  // Whether any of the bits is set in `reg` (for a single bit: whether it is on).
  constexpr bool in(T reg) const { return (reg & mask) != 0; }
  // The field's value, shifted down to bit 0.
  constexpr T of(T reg) const { return static_cast<T>((reg & mask) >> shift()); }
  // Sets or clears all the bits.
  constexpr void set(T& reg, bool on) const { reg = static_cast<T>(on ? reg | mask : reg & ~mask); }
  // Replaces the field with `value` (bits above the field's width are dropped).
  constexpr void put(T& reg, T value) const {
    reg = static_cast<T>((reg & ~mask) | ((static_cast<T>(value << shift())) & mask));
  }
  constexpr RegisterBits operator|(RegisterBits other) const { return {static_cast<T>(mask | other.mask)}; }
};

using RegisterBits8 = RegisterBits<uint8_t>;
using RegisterBits16 = RegisterBits<uint16_t>;
using RegisterBits32 = RegisterBits<uint32_t>;

}  // namespace koru
