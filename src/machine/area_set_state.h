#pragma once
// The area set register's record.

#include <cstdint>

namespace koru {

struct AreaSet {
  uint8_t value;      // the register byte (0 until the program writes it)
  uint8_t scsi_stub;  // 1 when the SCSI ROM window answers the stub instead of the IPL ROM
  // What the bus's pages were last set up from: the area set in force (255, all of the
  // low RAM protected, until the program writes the register) and the SRAM's write
  // enable byte (0x31 writable; writable until the program writes the port).
  uint8_t ram_protection;
  uint8_t sram_write_enable;
};

}  // namespace koru
