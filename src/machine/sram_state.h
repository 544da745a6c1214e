#pragma once
// The SRAM's record.

#include <cstdint>

namespace koru {

struct Sram {
  uint8_t modified;  // set by every write; the file is saved at shutdown only then
};

}  // namespace koru
