#pragma once
// The SCC's record.

#include <cstdint>

namespace koru {

// Zeroed by every machine reset.
struct SccState {
  int32_t a_register;  // last register number written to a command port
  int32_t b_register;
  uint8_t a_pointer_pending;  // 1 after a register number, until the next access of the port
  uint8_t b_pointer_pending;
  int32_t report_index;  // channel B data reads since the last report request
};

}  // namespace koru
