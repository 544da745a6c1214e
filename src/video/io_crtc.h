#pragma once
// CRTC at 0xE80000: display timing, scroll registers, memory mode and text-VRAM access
// controls; the frame's raster events; the display geometry.

#include <cstdint>
#include "machine/crtc_state.h"

namespace koru {

// Bus handlers of I/O slot 0 (the register set repeats every 2 KB).
uint32_t crtc_read8(uint32_t address);
void crtc_write8(uint32_t address, uint32_t value);

// Lines per frame: R04, or 567 when R04 is 64 or less.
uint32_t vertical_total();
void set_raster_position(uint32_t v);

// Program load: the CRTC's I/O slot and its parts of the service requests below.
void install_crtc();

// Video side of the service routine.
void crtc_frame_start();         // code 5, after the common part
void crtc_vsync_end();           // code 14
void crtc_vdisp_start();         // code 23
void crtc_vdisp_end();           // code 24, before the frame is declared complete
void crtc_raster_interrupt();    // code 25
void crtc_raster_rearm();        // code 3
void crtc_memory_mode_change();  // code 7

// The displayed picture as the registers describe it.
struct DisplayGeometry {
  uint32_t width;         // pixels: (R03 - R02) x 8, or 768
  uint32_t raster_lines;  // R07 - R06, or 512
  int32_t output_lines;   // lines in the frame buffer, at most the buffer's height
};
DisplayGeometry display_geometry(int32_t buffer_height);
// Raster line <-> output line by the resolution bits 2-4 of R20 (31 kHz 256-line modes
// show half their raster lines, interlaced modes twice).
int32_t output_line_of_raster(int32_t raster);
uint32_t raster_of_output_line(uint32_t line);

}  // namespace koru
