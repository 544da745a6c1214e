#include "video/io_crtc.h"

#include "app/machine_state.h"
#include "io/io_mfp.h"

namespace koru {
namespace {

Crtc& crtc() { return machine.crtc; }

// Arms `slot` at raster line n of the current frame. The product is taken in 64 bits so
// that the unlimited clock's long frames do not wrap.
void arm_at_line(int slot, uint32_t n, uint32_t h) {
  schedule(slot, static_cast<int64_t>(static_cast<uint64_t>(machine.queue.cycle_base) * n / h));
}

// The V-DISP edge: channel 6 when enabled, and timer A's event count.
void vdisp_edge(bool rising) {
  bool selected_rising = machine.mfp.image[kMfpAer] & 0x10;
  if (selected_rising != rising) return;
  if (machine.mfp.image[kMfpIerb] & 0x40) schedule(kSlotVDisp, 10);
  timer_a_event();
}

}  // namespace

// Register storage only until the CRTC's register actions arrive.
uint32_t crtc_read8(uint32_t a) {
  uint32_t offset = a & 0x3F;
  if (offset >= 0x32) return 0;
  uint16_t r = crtc().reg[offset >> 1];
  return offset & 1 ? r & 0xFF : r >> 8;
}
void crtc_write8(uint32_t a, uint32_t v) {
  uint32_t offset = a & 0x3F;
  if (offset >= 0x32) return;
  uint16_t& r = crtc().reg[offset >> 1];
  r = offset & 1 ? static_cast<uint16_t>((r & 0xFF00) | (v & 0xFF)) : static_cast<uint16_t>((r & 0xFF) | (v & 0xFF) << 8);
}

uint32_t vertical_total() {
  uint32_t h = crtc().reg[4];
  return h <= 64 ? 567 : h;
}

void set_raster_position(uint32_t v) {
  Crtc& c = crtc();
  c.raster_abs = v;
  int64_t line = static_cast<int64_t>(v) - c.reg[6];
  c.raster_line = static_cast<uint32_t>(line < 0 ? 0 : line > 511 ? 511 : line);
}

void crtc_frame_start() {
  Crtc& c = crtc();
  uint32_t h = vertical_total();
  clear_gpip_bit(kGpipVDisp);

  uint32_t n = c.reg[5] + 1u;
  arm_at_line(kSlotVSyncEnd, n > h ? 5 : n, h);
  n = c.reg[6] + 1u;
  arm_at_line(kSlotVDispStart, n > h ? 40 : n, h);
  n = c.reg[7] + 1u;
  arm_at_line(kSlotVDispEnd, n > h ? h - 15 : n, h);

  int64_t raster = c.reg[9] != 0 ? c.reg[9] : static_cast<int64_t>(c.reg[4]) - 1;
  int64_t delay = static_cast<int64_t>(machine.queue.cycle_base) * raster / h;
  schedule(kSlotRasterIrq, delay);  // 0 or less leaves the raster interrupt idle

  set_raster_position(0);
}

void crtc_vsync_end() {
  schedule(kSlotVSyncEnd, 0);
  set_raster_position(crtc().reg[5]);
}

void crtc_vdisp_start() {
  set_gpip_bit(kGpipVDisp);
  vdisp_edge(true);
  schedule(kSlotVDispStart, 0);
  set_raster_position(crtc().reg[6]);
}

void crtc_vdisp_end() {
  clear_gpip_bit(kGpipVDisp);
  vdisp_edge(false);
  set_raster_position(crtc().reg[7]);
}

void crtc_raster_interrupt() {
  set_gpip_bit(kGpipRaster);
  set_raster_position(crtc().reg[9]);
  schedule(kSlotRasterIrq, 0);
}

void crtc_raster_rearm() {
  Crtc& c = crtc();
  c.reg[9] &= 0x3FF;
  uint32_t h = vertical_total();
  const EventQueue& q = machine.queue;
  int64_t d = static_cast<int64_t>(c.reg[9]) * q.cycle_base / h -
              (static_cast<int64_t>(q.cycles_executed) + q.cycles_total);
  if (d > 0) {
    schedule(kSlotRasterIrq, d);
  } else if (c.reg[9] > c.raster_abs) {
    schedule(kSlotRasterIrq, (q.cycle_base / h) / 2);
  }
}

void crtc_memory_mode_change() {}

}  // namespace koru
