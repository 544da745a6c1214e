#pragma once
// Little-endian numbers of fixed width, texts and runs of raw bytes in a byte buffer: the
// state file's header and section list, and the sections beside the machine record.
// A text is a length (a byte, or 32 bits), then its bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace koru {

// Appends the low `n` bytes of `v`, lowest first.
inline void append_le(std::vector<uint8_t>& out, uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct ByteWriter {
  std::vector<uint8_t> bytes;

  void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void u32(uint32_t v) { append_le(bytes, v, 4); }
  void u64(uint64_t v) { append_le(bytes, v, 8); }
  void raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  // A 32-bit length.
  void text(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    raw(s.data(), s.size());
  }
  // A length byte: a longer text is cut at 255 bytes.
  void short_text(const std::string& s) {
    std::size_t n = s.size() < 255 ? s.size() : 255;
    u8(static_cast<uint32_t>(n));
    raw(s.data(), n);
  }
};

// Reads what a ByteWriter wrote. A read past the end gives 0 (an empty text, no bytes)
// and leaves the reader bad: every later read fails too.
class ByteReader {
 public:
  ByteReader(const uint8_t* p, std::size_t size, std::size_t at = 0) : p_(p), size_(size), at_(at) {}
  explicit ByteReader(const std::vector<uint8_t>& b, std::size_t at = 0) : ByteReader(b.data(), b.size(), at) {}

  bool bad() const { return bad_; }
  std::size_t at() const { return at_; }
  // Everything read, and nothing left over.
  bool done() const { return !bad_ && at_ == size_; }

  // A number of `n` bytes (at most 8).
  uint64_t number(std::size_t n) {
    uint64_t v = 0;
    if (const uint8_t* b = raw(n)) {
      for (std::size_t i = n; i > 0; --i) v = v << 8 | b[i - 1];
    }
    return v;
  }
  uint32_t u8() { return static_cast<uint32_t>(number(1)); }
  uint32_t u32() { return static_cast<uint32_t>(number(4)); }
  uint64_t u64() { return number(8); }
  // The next `n` bytes (nullptr past the end).
  const uint8_t* raw(std::size_t n) { return take(n) ? p_ + at_ - n : nullptr; }
  // A 32-bit length; one over 1 MB is damage.
  std::string text() {
    uint32_t n = u32();
    if (n > 1u << 20) bad_ = true;
    return chars(n);
  }
  // A length byte.
  std::string short_text() { return chars(u8()); }

 private:
  bool take(std::size_t n) {
    if (bad_ || size_ - at_ < n) {
      bad_ = true;
      return false;
    }
    at_ += n;
    return true;
  }
  std::string chars(std::size_t n) {
    const uint8_t* b = raw(n);
    return b ? std::string(reinterpret_cast<const char*>(b), n) : std::string();
  }

  const uint8_t* p_;
  std::size_t size_;
  std::size_t at_;
  bool bad_ = false;
};

}  // namespace koru
