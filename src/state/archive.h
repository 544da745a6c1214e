#pragma once
// One walk over a record's fields serves three purposes: writing them (little-endian,
// fixed width, field by field, so that neither the host's byte order nor a struct's
// padding reaches the file), reading them back, and listing which bytes of the record
// the walk covers (the test that every field of every sub-record is saved). A device's
// section is one function over an Archive; the same function saves and loads.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "base/fixed_string.h"
#include "state/byte_stream.h"

namespace koru {

template <typename T, bool = std::is_enum_v<T>>
struct Underlying {
  using type = T;
};
template <typename T>
struct Underlying<T, true> {
  using type = std::underlying_type_t<T>;
};

class Archive {
 public:
  enum class Mode { kWrite, kRead, kCover };

  // Writes into `out`.
  static Archive writer(std::vector<uint8_t>& out) { return Archive(Mode::kWrite, &out, {nullptr, 0}, 0); }
  // Reads a section body of `version` from `data`.
  static Archive reader(const uint8_t* data, std::size_t size, uint32_t version) {
    return Archive(Mode::kRead, nullptr, {data, size}, version);
  }
  // Marks in `mask` (one byte per byte of the record at `base`) every byte a field
  // covers, and those of the skipped fields too when `skipped_too`.
  static Archive cover(const void* base, std::vector<uint8_t>& mask, bool skipped_too) {
    Archive a(Mode::kCover, nullptr, {nullptr, 0}, 0);
    a.base_ = static_cast<const uint8_t*>(base);
    a.mask_ = &mask;
    a.skipped_too_ = skipped_too;
    return a;
  }

  Mode mode() const { return mode_; }
  bool reading() const { return mode_ == Mode::kRead; }
  // The section's version as written (reading), for the layouts of older files.
  uint32_t version() const { return version_; }
  // Reading: the body held every field, and nothing beyond the last one.
  bool complete() const { return in_.done(); }

  template <typename T>
  requires std::is_integral_v<T> || std::is_enum_v<T>
  void field(T& v) {
    using U = std::make_unsigned_t<typename Underlying<T>::type>;
    if (mode_ == Mode::kCover) return mark(&v, sizeof v);
    if (mode_ == Mode::kWrite) {
      append_le(*out_, static_cast<U>(v), sizeof(U));
      return;
    }
    v = static_cast<T>(static_cast<U>(in_.number(sizeof(U))));
  }
  void field(bool& v) {
    if (mode_ == Mode::kCover) return mark(&v, sizeof v);
    uint8_t b = v ? 1 : 0;
    field(b);
    v = b != 0;
  }
  // Floating point travels as its IEEE bits.
  template <typename T>
  requires std::is_same_v<T, float> || std::is_same_v<T, double>
  void field(T& v) {
    if (mode_ == Mode::kCover) return mark(&v, sizeof v);
    using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    Bits bits = std::bit_cast<Bits>(v);
    field(bits);
    if (mode_ == Mode::kRead) v = std::bit_cast<T>(bits);
  }
  template <typename T, std::size_t N>
  void field(T (&a)[N]) {
    if constexpr (sizeof(T) == 1 && (std::is_integral_v<T> || std::is_enum_v<T>)) {
      bytes(a, N);
    } else {
      for (T& e : a) field(e);
    }
  }
  // The text and what follows its end: the whole field, so that a round trip gives the
  // same bytes.
  template <std::size_t N>
  void field(FixedString<N>& s) {
    bytes(s.data, N);
    if (mode_ == Mode::kRead) s.data[N - 1] = '\0';
  }
  // A run of raw bytes (memory images).
  void bytes(void* p, std::size_t n) {
    if (mode_ == Mode::kCover) return mark(p, n);
    if (mode_ == Mode::kWrite) {
      const uint8_t* b = static_cast<const uint8_t*>(p);
      out_->insert(out_->end(), b, b + n);
      return;
    }
    if (const uint8_t* b = in_.raw(n)) {
      std::memcpy(p, b, n);
    } else {
      std::memset(p, 0, n);
    }
  }
  // A field the state leaves out on purpose (a host-side value, a pointer rebuilt after a
  // load): nothing is written, but the walk covers it.
  template <typename T>
  void skip(T& v) {
    if (mode_ == Mode::kCover && skipped_too_) mark(&v, sizeof v);
  }

 private:
  Archive(Mode mode, std::vector<uint8_t>* out, ByteReader in, uint32_t version)
      : mode_(mode), out_(out), in_(in), version_(version) {}
  void mark(const void* p, std::size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (b < base_ || b + n > base_ + mask_->size()) return;
    std::memset(mask_->data() + (b - base_), 1, n);
  }

  Mode mode_;
  std::vector<uint8_t>* out_;
  ByteReader in_;
  uint32_t version_;
  const uint8_t* base_ = nullptr;
  std::vector<uint8_t>* mask_ = nullptr;
  bool skipped_too_ = false;
};

}  // namespace koru
