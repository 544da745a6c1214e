#pragma once
// A text field of fixed capacity that lives inside the plain machine record (which is
// cleared with memset and must hold no owning pointers).

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace koru {

template <std::size_t N>
struct FixedString {
  char data[N];

  // Longer texts are cut at the capacity (the record's fields are bounded like the
  // original's character arrays).
  void set(std::string_view text) {
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(data, text.data(), n);
    data[n] = '\0';
  }
  void clear() { data[0] = '\0'; }
  std::string_view view() const { return std::string_view(data, ::strnlen(data, N)); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return data[0] == '\0'; }
  const char* c_str() const { return data; }
  static constexpr std::size_t capacity() { return N - 1; }
};

}  // namespace koru
