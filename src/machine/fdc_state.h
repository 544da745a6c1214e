#pragma once
// The floppy controller stub's record.

#include <cstdint>

namespace koru {

struct FdcStub {
  uint8_t reg[8];         // status 0xE94001, data 0xE94003, drive control 0xE94005, select 0xE94007
  uint32_t last_address;  // of the last access below 0xE94008, for the information listing
  int32_t access_count;
};

}  // namespace koru
