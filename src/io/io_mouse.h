#pragma once
// The mouse. The X68000's mouse talks through channel B of the SCC; MOUSE picks how the
// host pointer reaches the emulated system:
//   0  every move and button change is written straight into the system software's mouse
//      work area in main memory (0xAC6), and the SCC raises no interrupt;
//   1  reports through the SCC with level-5 interrupts, the movement measured between the
//      host pointer and the cursor position the system keeps in its work area;
//   2  the same reports, measured against a cursor position tracked here.
//
// Entry for the front end (the desktop window; the headless runner has no pointer):
//   mouse_move(x, y)      pointer moved over the picture, in window client pixels from
//                         its top-left corner; the position is mapped to emulated pixels
//                         with the display's scale factors, and a position outside the
//                         picture keeps the last one inside.
//   mouse_button(b, down) left (kMouseLeft) or right (kMouseRight) button changed.
// Both run on the emulation thread between frame slices (from HostServices::pump_events).
// A double click must arrive as two complete clicks with at least one frame slice between
// each button change (pump_events delivers one of them per call), because the system
// software samples the buttons once per report.

#include <cstdint>
#include "machine/mouse_state.h"

namespace koru {

enum MouseButton : uint32_t { kMouseLeft = 0, kMouseRight = 1 };

inline constexpr uint32_t kMouseWorkArea = 0xAC6;  // in main memory

// What the pointer is mapped with: the displayed size of the emulated picture and the
// window's scale factors (horizontal in 1/4096, vertical in 1/1024).
struct MouseDisplay {
  int32_t width, height;
  int32_t h_scale, v_scale;
};
MouseDisplay mouse_display();
// Where the displayed size and scale come from: the video output installs its own at
// program load; without one the picture counts as the start-up screen of 768 x 512, one
// host pixel per emulated pixel.
void set_mouse_display_source(MouseDisplay (*source)());

// Machine start-up tells the mouse where the system keeps its work area.
void mouse_set_work_area(uint32_t offset);

void mouse_move(uint32_t client_x, uint32_t client_y);
// The pointer moved to (x, y) in emulated pixels of the picture (a script's mouse); a
// position outside the picture keeps the last one inside, as mouse_move does.
void mouse_pointer_at(int64_t x, int64_t y);
void mouse_button(uint32_t button, bool down);

// Step table: report value n (1-72) moves by entry n; a distance becomes the level of the
// first entry not below it.
int32_t mouse_step_level(int32_t distance);
int32_t mouse_step(int32_t level);

// At the start of a report (modes 1 and 2; mode 2 also on every move): the report values
// from the pointer.
void mouse_compute_report();

}  // namespace koru
