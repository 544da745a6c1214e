#pragma once
// The register writes made during the visible frame, per raster line, so that the
// renderers can apply mid-frame scroll and layer changes without drawing line by line.
// Each entry carries a written flag: bit 15 of a 16-bit entry, bit 7 of an 8-bit entry.

#include <cstdint>
#include "machine/raster_log_state.h"

namespace koru {

// The frame start: line 0 takes the current values, the changed markers restart.
void start_raster_log();
// The line a write is logged at: the CRTC's current raster line, counted as used.
uint32_t raster_log_line();
// A write of R2's low byte, logged at the current raster line.
void log_vc_r2_low(uint8_t value);

}  // namespace koru
