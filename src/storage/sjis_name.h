#pragma once
// File names between the X68000 (Shift JIS, as Human68k stores them) and the host
// (UTF-8). Conversions go through iconv's CP932 and are checked both ways: a name that
// does not come back unchanged has no faithful form on the other side and is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace koru {

// The first byte of a Shift JIS double-byte character.
inline bool sjis_lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::optional<std::string> sjis_to_utf8(std::string_view sjis);
std::optional<std::string> utf8_to_sjis(std::string_view utf8);

// A Shift JIS name Human68k can hold in a directory entry: an 18-byte first part (8
// stored with 10 more) and a 3-byte extension after at most one dot, no control
// characters, blanks or any of "*+,/:;<=>?[\]| (trail bytes of double-byte characters are
// not tested), no double-byte character cut off at the end.
bool human_name_fits(std::string_view sjis);

// ASCII letters upper-cased, double-byte characters left alone: names compare this way.
std::string sjis_upper(std::string_view sjis);

}  // namespace koru
