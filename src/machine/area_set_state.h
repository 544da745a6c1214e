#pragma once
// The area set register's record.

#include <cstdint>

namespace koru {

struct AreaSet {
  uint8_t value;      // the register byte (0 until the program writes it)
  uint8_t scsi_stub;  // 1 when the SCSI ROM window answers the stub instead of the IPL ROM
};

}  // namespace koru
