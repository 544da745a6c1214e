// The video controller's palette RAM and registers.

#include "video/io_pal.h"

#include "io/io_area.h"
#include "io/io_sys.h"
#include "machine/machine_state.h"
#include "video/raster_log.h"
#include "video/vid_grap.h"
#include "video/vid_text.h"
#include "video/video.h"

namespace koru {
namespace {

// Each register answers throughout its 256-byte block: even addresses give the high
// byte, odd ones the low byte. Returns the index into reg, or -1 outside R0-R2.
int register_index(uint32_t address) {
  switch (address & 0x701) {
    case 0x400: return 0;
    case 0x401: return 1;
    case 0x500: return 2;
    case 0x501: return 3;
    case 0x600: return 4;
    case 0x601: return 5;
    default: return -1;
  }
}

}  // namespace

uint32_t vc_read8(uint32_t a) {
  VideoController& vc = machine.vc;
  uint32_t offset = a & 0x1FFF;
  if (offset < 0x400) return vc.palette[offset];
  if (offset > 0x700) return 0;
  int r = register_index(a);
  return r < 0 ? 0 : vc.reg[r];
}

void vc_write8(uint32_t a, uint32_t v) {
  VideoController& vc = machine.vc;
  uint32_t offset = a & 0x1FFF;
  if (offset < 0x400) {
    vc.palette[offset] = static_cast<uint8_t>(v);
    ++vc.palette_writes;
    return;
  }
  if (offset >= 0x700) return;
  int r = register_index(a);
  if (r >= 0) {
    bool changed = vc.reg[r] != static_cast<uint8_t>(v);
    vc.reg[r] = static_cast<uint8_t>(v);
    if (r == 5) log_vc_r2_low(static_cast<uint8_t>(v));  // R2 low byte: the layers on
    vc_register_written(changed);
  } else {
    vc_register_written(false);
  }
}

void vc_set_memory_mode(uint32_t mode) { machine.vc.reg[1] = static_cast<uint8_t>(mode); }

void install_video_controller() {
  install_io_slot(1, byte_pair_slot<vc_read8, vc_write8>());
  set_contrast_observer(rebuild_colour_table);
  add_page_installer([] {
    vc_set_memory_mode(4);
    install_graphic_pages();
    install_text_pages();
  });
}

}  // namespace koru
