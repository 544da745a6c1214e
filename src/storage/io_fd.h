#pragma once
// The floppy controller's registers at 0xE94000: disks are served by the IOCS disk calls
// on the host, so the controller is a stub whose status lets the ROM's polling proceed.

#include <cstdint>

namespace koru {

struct FdcStub {
  uint8_t reg[8];         // status 0xE94001, data 0xE94003, drive control 0xE94005, select 0xE94007
  uint32_t last_address;  // of the last access below 0xE94008, for the information listing
  int32_t access_count;
};

uint32_t fdc_read8(uint32_t address);
void fdc_write8(uint32_t address, uint32_t value);
// Machine reset: the statistics restart; the register bytes keep their values.
void fdc_reset();

}  // namespace koru
