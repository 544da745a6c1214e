#pragma once
// The sprite controller's record: sprite memory and the sprite-table splits of a frame.

#include <cstdint>

namespace koru {

// The sprite controller's address, above the MIDI board in page 117.
inline constexpr uint32_t kSpriteBase = 0xEB0000;
inline constexpr uint32_t kSpriteSplits = 16;

inline constexpr uint32_t kSpriteTableWords = 512;  // 128 entries: X, Y, pattern, priority

struct SpriteSplit {
  int32_t start;  // output lines [start, end) drawn from this snapshot
  int32_t end;
  uint16_t table[kSpriteTableWords];
};

struct SpriteController {
  uint16_t mem[0x8000];  // 64 KB as 16-bit words in host order
  uint16_t resolution_latch;
  uint32_t split_count;
  uint32_t split_armed;
  uint32_t previous_split_line;  // raster lines
  uint32_t current_split_line;
  SpriteSplit split[kSpriteSplits];
};

}  // namespace koru
