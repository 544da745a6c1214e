#pragma once
// The CRTC's record.

#include <cstdint>

#include "base/register_bits.h"

namespace koru {

// R21, the text VRAM's access control.
inline constexpr RegisterBits16 kR21CopyPlanes{0x000F};          // planes of a raster copy
inline constexpr RegisterBits16 kR21SimultaneousPlanes{0x00F0};  // planes a simultaneous write reaches
inline constexpr RegisterBits16 kR21Simultaneous{0x0100};
inline constexpr RegisterBits16 kR21BitMask{0x0200};  // R23's 1 bits keep the old VRAM bits

struct Crtc {
  uint16_t reg[25];      // R00-R24
  uint8_t operation;     // the operation port at 0xE80481 (only its read toggle is kept)
  uint32_t raster_abs;   // last vertical position set, in lines from the frame start
  uint32_t raster_line;  // raster_abs - R06, clamped to the raster log's lines
  uint32_t ignored_writes;
};

}  // namespace koru
