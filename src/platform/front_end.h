#pragma once
// The front end's own counters: what only the window shows (the title's rates, the status
// panel's refresh) and whether the loop runs the machine. They live outside the machine
// record, so that a machine reset or a saved state never sees them.

#include <cstdint>

namespace koru {

struct FrontEndState {
  uint32_t draw_count;               // frames drawn since the last title refresh
  uint32_t frames_at_title;          // the machine's frame count at the last title refresh
  uint32_t title_timestamp;          // host milliseconds of the last title refresh
  uint32_t draw_interval;            // frames per drawn frame x 10
  uint32_t panel_refresh_countdown;  // drawn frames until the status panel is refreshed (0: none)
  uint32_t machine_active;           // 1 while the loop runs the machine
  uint32_t paused;                   // 1: the loop runs no frame (the host's pause)
  uint32_t fast_forward;             // 1: the loop does not wait for real time
};

FrontEndState& front_end();

// The status panel shows what the machine changed (keyboard LEDs, the keyboard mode)
// `frames` drawn frames from now.
inline void request_panel_refresh(uint32_t frames) { front_end().panel_refresh_countdown = frames; }

// Program load and tests: every counter 0.
void reset_front_end();

}  // namespace koru
