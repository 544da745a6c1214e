#pragma once
// The SRAM's record.

#include <cstdint>

namespace koru {

struct Sram {
  uint8_t modified;  // set by every write; the file is saved at shutdown only then
  // The SRAM held no settings at the last reset: the IPL ROM writes its defaults, and the
  // memory size they give is replaced by the machine's.
  uint8_t size_pending;
};

}  // namespace koru
