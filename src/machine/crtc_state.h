#pragma once
// The CRTC's record.

#include <cstdint>

namespace koru {

struct Crtc {
  uint16_t reg[25];      // R00-R24
  uint8_t operation;     // the operation port at 0xE80481 (only its read toggle is kept)
  uint32_t raster_abs;   // last vertical position set, in lines from the frame start
  uint32_t raster_line;  // raster_abs - R06, clamped to the raster log's lines
  uint32_t ignored_writes;
};

}  // namespace koru
