#include "video/io_vram.h"

namespace koru {

// VRAM holds plain memory until the graphic and text planes' access rules arrive.
void graphic_fast_clear() {}
void remap_graphic_pages() {}
void mark_text_lines_written(uint32_t, uint32_t) {}

}  // namespace koru
