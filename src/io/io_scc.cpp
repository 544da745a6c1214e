// The SCC's register access: channel B's mouse reports with their level-5 interrupts,
// channel A's status.

#include "io/io_scc.h"

#include <cstring>

#include "base/register_bits.h"
#include "io/io_area.h"
#include "io/io_mouse.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

// WR5 bit 1: request to send, raised by the mouse driver to ask for a report.
constexpr RegisterBits8 kWr5Rts{0x02};

constexpr uint32_t kChannelBCommand = 0xE98001;
constexpr uint32_t kChannelBData = 0xE98003;
constexpr uint32_t kChannelACommand = 0xE98005;

SccState& scc() { return machine.scc; }

// One byte of the mouse report per data read; the first two ask for the interrupt of
// the next byte.
uint32_t mouse_report_read() {
  int32_t k = scc().report_index++;
  const MouseState& m = machine.mouse;
  switch (k) {
    case 0:
      mouse_compute_report();
      post_service(kServiceMouse);
      return (m.left ? 0x01u : 0u) | (m.right ? 0x02u : 0u);
    case 1: post_service(kServiceMouse); return static_cast<uint8_t>(m.report_dx);
    case 2: return static_cast<uint8_t>(m.report_dy);
    default: return 0;
  }
}

// A command port takes a register number (below 32), then the data of that register.
// `v` is the whole value written (a word write reaches the port as one write).
void command_write(int32_t& selected, uint8_t& pending, uint32_t v, bool channel_b) {
  if (pending) {
    pending = 0;
    if (channel_b && selected == 5 && kWr5Rts.in(static_cast<uint8_t>(v))) {
      // Request to send: the mouse starts a report.
      scc().report_index = 0;
      post_service(kServiceMouse);
    }
    return;
  }
  if ((v & 0xFF) < 32) {
    selected = static_cast<int32_t>(v);
    pending = 1;
  }
}

}  // namespace

void scc_reset() { std::memset(&scc(), 0, sizeof(SccState)); }

uint32_t scc_read8(uint32_t a) {
  switch (a & 0xFFFFFF) {
    case kChannelBCommand: scc().b_pointer_pending = 0; return 0;
    case kChannelBData: return mouse_report_read();
    case kChannelACommand:
      scc().a_pointer_pending = 0;
      return scc().a_register == 0 ? 0x24 : 0;  // transmit buffer empty, clear to send
    default: return 0;
  }
}
uint32_t scc_read16(uint32_t a) {
  uint32_t hi = scc_read8(a);
  return hi << 8 | scc_read8(a + 1);
}
uint32_t scc_read32(uint32_t a) {
  uint32_t hi = scc_read16(a);
  return hi << 16 | scc_read16(a + 2);
}

void scc_write8(uint32_t a, uint32_t v) {
  switch (a & 0xFFFFFF) {
    case kChannelBCommand: command_write(scc().b_register, scc().b_pointer_pending, v, true); return;
    case kChannelACommand: command_write(scc().a_register, scc().a_pointer_pending, v, false); return;
    default: return;
  }
}
void scc_write16(uint32_t a, uint32_t v) { scc_write8(a + 1, v); }
void scc_write32(uint32_t a, uint32_t v) {
  scc_write8(a + 1, v >> 16);
  scc_write8(a + 3, v & 0xFFFF);
}

void install_scc() {
  install_io_slot(12, {scc_read8, scc_read16, scc_read32, scc_write8, scc_write16, scc_write32});
  install_service(kServiceMouse, [] {
    if (machine.options.mouse) schedule(kSlotScc, frame_fraction(machine.queue.cycle_base, 24));
  });
}

}  // namespace koru
