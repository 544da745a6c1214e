#pragma once
// The sprite and BG layer: 128 sprites of 16 x 16 and two tiled BG planes from the same
// pattern memory, drawn at the sprite priority position.

namespace koru {

struct FrameContext;

// Draws sprites and BG when the sprite controller shows them; returns the new
// drawn-before flag.
bool draw_sprites(FrameContext& f, bool drawn);

}  // namespace koru
