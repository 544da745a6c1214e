#pragma once
// The graphic planes (0xC00000-0xDFFFFF): one 1 MB store seen as four 16-colour pages,
// two 256-colour pages, one 65536-colour page or one 1024 x 1024 16-colour page, as the
// memory mode in CRTC R20 says; their bus handlers, the conversion of the stored picture
// when the mode changes, the fast clear, and the renderers.

#include <cstdint>

namespace koru {

struct FrameContext;

inline constexpr uint32_t kGraphicVramBase = 0xC00000;
inline constexpr uint32_t kGraphicStoreSize = 0x100000;

// Machine start-up and every write of R20's high byte: converts the store to the new
// memory mode and installs that mode's handlers.
void install_graphic_pages();

// CRTC operation port bit 1.
void fast_clear();

// Draws the graphic pages that are on, back to front; returns the new drawn-before flag.
bool draw_graphics(FrameContext& f, bool drawn);
// With EXON and B/P and the graphics behind the sprites: the odd codes of the front page
// are drawn again over the sprites.
void draw_special_priority(FrameContext& f);

}  // namespace koru
