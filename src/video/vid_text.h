#pragma once
// The text plane: a 1024 x 1024, 16-colour bitmap in four bit planes (0xE00000-0xE7FFFF),
// written through the CRTC's simultaneous-plane and bit-mask modes, drawn as the layer
// of text priority.

#include <cstdint>

namespace koru {

struct FrameContext;

inline constexpr uint32_t kTextVramBase = 0xE00000;
inline constexpr uint32_t kTextPlaneSize = 0x20000;

void text_write8(uint32_t address, uint32_t value);
void text_write16(uint32_t address, uint32_t value);
void text_write32(uint32_t address, uint32_t value);

// Pages 112-115: reads straight from the image, writes through the rules above.
void install_text_pages();

// Text lines (0-1023, shared by the four planes) changed outside a CPU write.
void mark_text_lines_written(uint32_t first, uint32_t count);

// Draws the text plane on the lines marked for redraw; returns whether it drew.
bool draw_text(FrameContext& f, bool drawn);

}  // namespace koru
