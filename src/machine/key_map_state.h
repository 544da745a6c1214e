#pragma once
// The key map's tables.

#include <cstdint>

namespace koru {

struct KeyMap {
  uint8_t scan_table[256];   // virtual key -> key code, host-served keyboard (KEY off)
  uint8_t scan_flags[256];   // non-zero: the key down puts no word into the key buffer
  uint8_t ascii_table[256];  // character -> key code, for characters and typed text
  uint8_t key_table[256];    // virtual key -> key code (7 bits), hardware keyboard (KEY on)
};

}  // namespace koru
