// The floppy controller stub's registers and its access statistics.

#include "storage/io_fd.h"

#include "io/io_area.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

constexpr uint32_t kRegisterEnd = 0xE94008;  // the rest of the slot reads 0
constexpr uint32_t kStatus = 1;              // main status register at 0xE94001

// Status bits.
constexpr uint8_t kRqm = 0x80;  // request for master: always ready
constexpr uint8_t kDio = 0x40;  // data direction
constexpr uint8_t kCb = 0x10;   // controller busy

void count_access(uint32_t a) {
  machine.fdc.last_address = a;
  ++machine.fdc.access_count;
}

}  // namespace

uint32_t fdc_read8(uint32_t a) {
  if (a >= kRegisterEnd) return 0;
  count_access(a);
  uint8_t& r = machine.fdc.reg[a & 7];
  if ((a & 7) == kStatus) {
    // Busy toggles on every read and the direction on every other one, so that polling
    // code waiting for either state moves on: 0x90, 0xC0, 0xD0, 0x80, ...
    r = static_cast<uint8_t>((r | kRqm) ^ kCb);
    if (!(r & kCb)) r ^= kDio;
  }
  return r;
}

void fdc_write8(uint32_t a, uint32_t v) {
  if (a >= kRegisterEnd) return;
  count_access(a);
  machine.fdc.reg[a & 7] = static_cast<uint8_t>(v);
}

void fdc_reset() {
  machine.fdc.last_address = 0;
  machine.fdc.access_count = 0;
}

void install_fdc() { install_io_slot(10, byte_pair_slot<fdc_read8, fdc_write8>()); }

}  // namespace koru
