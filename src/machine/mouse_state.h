#pragma once
// The mouse's record.

#include <cstdint>

namespace koru {

// Lives from program load to the end of the program; a machine reset leaves it alone.
struct MouseState {
  int16_t x, y;                    // host pointer in emulated pixels (last in-range value)
  int16_t reported_x, reported_y;  // mode 0: position passed on so far; mode 2: tracked cursor
  int16_t left, right;             // modes 1 and 2: 0xFFFF while down
  int16_t report_dx, report_dy;    // step levels of the current report
  uint32_t work_area;              // main memory offset of the system's mouse work area
};

}  // namespace koru
