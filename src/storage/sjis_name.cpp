// Shift JIS and UTF-8 file names through iconv's CP932, checked both ways.

#include "storage/sjis_name.h"

#include <iconv.h>

#include <cstring>
#include <vector>

namespace koru {
namespace {

// Converts all of `in` or yields nullopt: an unavailable converter, an invalid or cut-off sequence
// and unread input all fail alike.
std::optional<std::string> convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Four bytes per input byte is ample: a one-byte half-width katakana grows to three in UTF-8.
  std::vector<char> out(in.size() * 4 + 4);
  char* in_ptr = const_cast<char*>(in.data());
  std::size_t in_left = in.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  std::size_t r = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  // A positive result, iconv's count of inexact conversions, passes here; the callers' round trip
  // catches those.
  if (r == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
  return std::string(out.data(), out.size() - out_left);
}

// Controls and space go first, which also keeps NUL from strchr, where it would match the
// terminator.
bool plain_name_byte(uint8_t c) {
  if (c <= 0x20 || c == 0x7F) return false;
  return std::strchr("\"*+,/:;<=>?[\\]|", c) == nullptr;
}

}  // namespace

std::optional<std::string> sjis_to_utf8(std::string_view sjis) {
  std::optional<std::string> utf8 = convert("UTF-8", "CP932", sjis);
  if (!utf8) return std::nullopt;
  // Several CP932 codes can share one character, so a name that does not return byte for byte is
  // refused.
  std::optional<std::string> back = convert("CP932", "UTF-8", *utf8);
  if (!back || *back != sjis) return std::nullopt;
  return utf8;
}

std::optional<std::string> utf8_to_sjis(std::string_view utf8) {
  std::optional<std::string> sjis = convert("CP932", "UTF-8", utf8);
  if (!sjis) return std::nullopt;
  std::optional<std::string> back = convert("UTF-8", "CP932", *sjis);
  if (!back || *back != utf8) return std::nullopt;
  return sjis;
}

bool human_name_fits(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  std::size_t stem = s.size();
  for (std::size_t i = 0; i < s.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    // The trail byte is skipped unchecked, since it may equal a backslash (0x5C) or bar (0x7C).
    if (sjis_lead(c)) {
      if (i + 1 >= s.size()) return false;
      ++i;
      continue;
    }
    if (c == '.') {
      if (stem != s.size()) return false;  // a second dot
      stem = i;
      continue;
    }
    if (!plain_name_byte(c)) return false;
  }
  if (stem == 0 || stem > 18) return false;
  // "README.TXT" has size 10 and stem 6, leaving 3 for the extension; "A." leaves 0 and is
  // refused.
  return stem == s.size() || (s.size() - stem - 1 >= 1 && s.size() - stem - 1 <= 3);
}

std::string sjis_upper(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(out[i]);
    // Trail bytes can fall in a-z, and changing one would make a different character.
    if (sjis_lead(c)) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 32);
    }
  }
  return out;
}

}  // namespace koru
