#pragma once
// Graphic and text VRAM as the CPU sees them: the graphic memory modes and the text
// plane's simultaneous-access and bit-mask writes.

#include <cstdint>

namespace koru {

// CRTC operation port bit 1: clears the graphic planes.
void graphic_fast_clear();
// Service request 7: the graphic pages follow a new memory mode in CRTC R20.
void remap_graphic_pages();
// Text VRAM lines (0-1023, shared by the four planes) changed outside a CPU write.
void mark_text_lines_written(uint32_t first, uint32_t count);

}  // namespace koru
