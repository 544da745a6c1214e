#pragma once
// The ADPCM's record (the modes without the built-in sound library).

#include <cstdint>

namespace koru {

struct Adpcm {
  uint8_t reg[8];          // 0xE92000-0xE92007: 1 command/status, 3 data
  uint32_t play_end_time;  // host milliseconds at which the playing wave ends; 0 idle
  // The wave decoder (modes without the library).
  int32_t value;  // -4032..4032
  int32_t step_index;
  uint8_t current, previous;
};

}  // namespace koru
