// The CRTC's registers, the frame's raster events (vertical sync and display, raster
// interrupt), raster copy and the display geometry.

#include "video/io_crtc.h"

#include <cstring>

#include "io/io_area.h"
#include "io/io_mfp.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"
#include "video/io_spr.h"
#include "video/raster_log.h"
#include "video/vid_grap.h"
#include "video/vid_text.h"
#include "video/video.h"

namespace koru {
namespace {

Crtc& crtc() { return machine.crtc; }

constexpr uint32_t kRasterBlockSize = 512;  // four text lines of 128 bytes

// Operation port bits.
constexpr uint8_t kOpFastClear = 0x02;
constexpr uint8_t kOpRasterCopy = 0x08;

// Register byte offsets with an action after the store.
constexpr uint32_t kR09Low = 0x13;   // raster interrupt line
constexpr uint32_t kR10Low = 0x15;   // text X scroll
constexpr uint32_t kR20High = 0x28;  // memory mode

// The operation port answers at odd addresses with a low byte of 0x80 or more, above the
// register area of each 2 KB block.
bool is_operation_port(uint32_t address) {
  return (address & 0x7FF) > 0x400 && (address & 0xFF) >= 0x80 && (address & 1);
}

// Arms `slot` at raster line n of the current frame. The product is taken in 64 bits so
// that the unlimited clock's long frames do not wrap.
void arm_at_line(int slot, uint32_t n, uint32_t h) {
  schedule(slot, static_cast<int64_t>(static_cast<uint64_t>(machine.queue.cycle_base) * n / h));
}

// Copies raster block s (four text lines) to block d in every plane R21 selects.
void raster_copy() {
  Crtc& c = crtc();
  uint32_t source = c.reg[22] >> 8;
  uint32_t destination = c.reg[22] & 0xFF;
  mark_text_lines_written(destination * 4, 4);
  for (uint32_t plane = 0; plane < 4; ++plane) {
    if (!(kR21CopyPlanes.of(c.reg[21]) & (1u << plane))) continue;
    uint8_t* base = machine.ram + kTextVramBase + plane * kTextPlaneSize;
    std::memmove(base + destination * kRasterBlockSize, base + source * kRasterBlockSize, kRasterBlockSize);
  }
}

void operation_write(uint32_t v) {
  if ((v & kOpRasterCopy) && kR21CopyPlanes.in(crtc().reg[21])) raster_copy();
  if (v & kOpFastClear) fast_clear();
}

// After a register byte is stored: the raster interrupt line takes effect at the next
// service point, scroll writes are logged at the current raster line, a memory-mode
// change remaps the graphic pages before the next instruction.
void after_register_write(uint32_t r) {
  Crtc& c = crtc();
  RasterLog& log = machine.raster_log;
  switch (r) {
    case kR09Low: post_service(kServiceRasterRearm); break;
    case kR10Low:
      log.text_x[raster_log_line()] = static_cast<uint16_t>(c.reg[10] | kLogged16);
      log.text_changed = 511;
      break;
    case 0x19:
    case 0x1D:
    case 0x21:
    case 0x25: {
      uint32_t page = (r - 0x19) / 4;
      log.graphic_x[page][raster_log_line()] = static_cast<uint16_t>(c.reg[12 + 2 * page] | kLogged16);
      log.graphic_changed = 511;
      break;
    }
    case kR20High: post_service(kServiceMemoryMode); break;
    default: break;
  }
}

// Resolution index: bits 2-4 of R20 (vertical resolution and 31 kHz).
uint32_t resolution_index() { return (crtc().reg[20] >> 2) & 7; }

}  // namespace

uint32_t crtc_read8(uint32_t a) {
  Crtc& c = crtc();
  uint32_t offset = a & 0x7FF;
  if (offset <= 0x400) {
    uint32_t r = offset & 0x3F;
    // R10, R11 and R12 and the bytes past R24 read 0.
    if ((r >= 0x14 && r <= 0x19) || r >= 0x32) return 0;
    uint16_t v = c.reg[r >> 1];
    return r & 1 ? v & 0xFF : v >> 8;
  }
  if (is_operation_port(a)) {
    // Bit 1 toggles on every read, whatever was written.
    c.operation ^= kOpFastClear;
    return c.operation;
  }
  return 0;
}

void crtc_write8(uint32_t a, uint32_t v) {
  Crtc& c = crtc();
  uint32_t offset = a & 0x7FF;
  if (offset > 0x400) {
    if (is_operation_port(a)) operation_write(v & 0xFF);
    return;
  }
  uint32_t r = offset & 0x3F;
  if (r >= 0x32) {
    ++c.ignored_writes;
    return;
  }
  uint16_t& reg = c.reg[r >> 1];
  reg = r & 1 ? static_cast<uint16_t>((reg & 0xFF00) | (v & 0xFF))
              : static_cast<uint16_t>((reg & 0x00FF) | (v & 0xFF) << 8);
  after_register_write(r);
}

uint32_t vertical_total() {
  uint32_t h = crtc().reg[4];
  return h <= 64 ? 567 : h;
}

void set_raster_position(uint32_t v) {
  Crtc& c = crtc();
  c.raster_abs = v;
  int64_t line = static_cast<int64_t>(v) - c.reg[6];
  constexpr int64_t kLast = kRasterLines - 1;
  c.raster_line = static_cast<uint32_t>(line < 0 ? 0 : line > kLast ? kLast : line);
}

void crtc_frame_start() {
  Crtc& c = crtc();
  uint32_t h = vertical_total();
  set_gpip(kGpipVDisp, false);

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
  start_raster_log();
  sprite_frame_start();
}

void crtc_vsync_end() {
  schedule(kSlotVSyncEnd, 0);
  set_raster_position(crtc().reg[5]);
}

void crtc_vdisp_start() {
  set_gpip(kGpipVDisp, true);
  schedule(kSlotVDispStart, 0);
  set_raster_position(crtc().reg[6]);
  latch_video_controller();
  sprite_latch_resolution();
}

void crtc_vdisp_end() {
  set_gpip(kGpipVDisp, false);
  set_raster_position(crtc().reg[7]);
  sprite_display_end(crtc().raster_line);
}

void crtc_raster_interrupt() {
  set_gpip(kGpipRaster, true);
  set_raster_position(crtc().reg[9]);
  schedule(kSlotRasterIrq, 0);
  sprite_raster_interrupt(crtc().raster_line);
  if (crtc().raster_line < 128) {
    latch_video_controller();
    sprite_latch_resolution();
  }
}

void crtc_raster_rearm() {
  Crtc& c = crtc();
  c.reg[9] &= 0x3FF;
  uint32_t h = vertical_total();
  const EventQueue& q = machine.queue;
  int64_t d =
      static_cast<int64_t>(c.reg[9]) * q.cycle_base / h - (static_cast<int64_t>(executed_cycles(q)) + q.cycles_total);
  if (d > 0) {
    schedule(kSlotRasterIrq, d);
  } else if (c.reg[9] > c.raster_abs) {
    schedule(kSlotRasterIrq, (q.cycle_base / h) / 2);  // the line is due: half a line from now
  }
}

void crtc_memory_mode_change() { install_graphic_pages(); }

DisplayGeometry display_geometry(int32_t buffer_height) {
  const Crtc& c = crtc();
  DisplayGeometry g;
  // Registers that describe no picture (equal, or stop before start) give the widest
  // normal one; the width never exceeds the frame buffer's 1024 pixels.
  uint32_t w = c.reg[3] > c.reg[2] ? (c.reg[3] - c.reg[2]) * 8u : 768u;
  g.width = w > 1024 ? 1024 : w;
  g.raster_lines = c.reg[7] > c.reg[6] ? static_cast<uint32_t>(c.reg[7] - c.reg[6]) : 512u;
  int32_t lines = output_line_of_raster(static_cast<int32_t>(g.raster_lines));
  g.output_lines = lines > buffer_height ? buffer_height : lines;
  return g;
}

int32_t output_line_of_raster(int32_t raster) {
  static constexpr int32_t kTwice[8] = {2, 4, 4, 4, 1, 2, 4, 4};
  return raster * kTwice[resolution_index()] / 2;
}

uint32_t raster_of_output_line(uint32_t line) {
  static constexpr uint32_t kHalf[8] = {2, 1, 1, 1, 4, 2, 1, 1};
  // The raster log and the composition's tables hold every raster line of the tallest
  // picture.
  static_assert((kOutputLines - 1) * 4 / 2 < kRasterLines);
  return line * kHalf[resolution_index()] / 2;
}

void start_raster_log() {
  RasterLog& log = machine.raster_log;
  const Crtc& c = crtc();
  // Only this frame's writes count: entries of earlier frames go (those of the lines
  // they used).
  const size_t n = log.lines_used;
  std::memset(log.text_x, 0, n * sizeof log.text_x[0]);
  for (auto& t : log.graphic_x) std::memset(t, 0, n * sizeof t[0]);
  for (auto& t : log.bg_x) std::memset(t, 0, n * sizeof t[0]);
  for (auto& t : log.bg_y) std::memset(t, 0, n * sizeof t[0]);
  std::memset(log.bg_control, 0, n * sizeof log.bg_control[0]);
  std::memset(log.vc_r2_low, 0, n * sizeof log.vc_r2_low[0]);
  log.lines_used = 1;  // the frame-start values of line 0
  log.text_x[0] = static_cast<uint16_t>(c.reg[10] | kLogged16);
  for (uint32_t page = 0; page < 4; ++page) {
    log.graphic_x[page][0] = static_cast<uint16_t>(c.reg[12 + 2 * page] | kLogged16);
  }
  log.vc_r2_low[0] = static_cast<uint8_t>(machine.vc.reg[5] | kLogged8);
  log.text_changed = 0;
  log.graphic_changed = 0;
  log.bg_changed = 0;
}

uint32_t raster_log_line() {
  RasterLog& log = machine.raster_log;
  uint32_t line = crtc().raster_line;
  if (line >= log.lines_used) log.lines_used = line + 1;
  return line;
}

void log_vc_r2_low(uint8_t value) {
  machine.raster_log.vc_r2_low[raster_log_line()] = static_cast<uint8_t>(value | kLogged8);
}

void install_crtc() {
  // The register set repeats every 2 KB; word and long accesses are byte pairs.
  install_io_slot(0, byte_pair_slot<crtc_read8, crtc_write8>());
  install_service(kServiceFrameStart, crtc_frame_start);
  install_service(kServiceRasterRearm, crtc_raster_rearm);
  install_service(kServiceMemoryMode, crtc_memory_mode_change);
  install_service(kServiceVSyncEnd, crtc_vsync_end);
  install_service(kServiceVDispStart, crtc_vdisp_start);
  install_service(kServiceVDispEnd, crtc_vdisp_end);
  install_service(kServiceRaster, crtc_raster_interrupt);
}

}  // namespace koru
