#pragma once
// A machine with its I/O map and a 16-bit frame buffer, showing a 768 x 512 screen with
// every register at the value a test gives it; frames are composed on demand.

#include <gtest/gtest.h>

#include "cpu/memory.h"
#include "machine/machine_state.h"
#include "support/io_fixture.h"
#include "video/io_spr.h"
#include "video/raster_log.h"
#include "video/vid_grap.h"
#include "video/video.h"
#include "video/video_output.h"

namespace koru::test {

class VideoTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    setup_frame_buffer(true);
    // 768 x 512 (the registers' zero describes it), 31 kHz 512 lines, text on.
    set_vc(2, 0x06);  // R1 high: sprites 0, text 1, graphics 2
    set_vc(3, 0xE4);  // pages 3 2 1 0 from the back
    set_vc(5, 0x20);
  }

  // Video controller register byte (0 R0 high ... 5 R2 low) as the CPU writes it.
  static void set_vc(int index, uint8_t v) { bus_write8(0xE82400 + 0x100 * (index / 2) + (index & 1), v); }
  static void set_palette(uint32_t entry, uint16_t value) { bus_write16(0xE82000 + 2 * entry, value); }
  static void set_crtc(int reg, uint16_t value) { machine.crtc.reg[reg] = value; }
  // CRTC R20's memory mode, with the store converted as a mode write does.
  static void set_memory_mode(uint32_t mode) {
    machine.crtc.reg[20] = static_cast<uint16_t>((machine.crtc.reg[20] & 0xF8FF) | mode << 8);
    install_graphic_pages();
  }
  // A frame's start: the raster log restarts, the registers are latched.
  static void start_frame() {
    start_raster_log();
    sprite_frame_start();
    latch_video_controller();
    sprite_latch_resolution();
  }
  // One frame: its start, then the composition.
  static void compose(bool full = true) {
    start_frame();
    if (full) machine.video.full_countdown = 1;
    compose_frame(video_output());
  }
  static uint16_t pixel(int32_t x, int32_t y) { return picture_row(video_output(), y)[x]; }
  static uint16_t host(uint16_t palette_value) { return convert_colour(palette_value, 15, true); }
};

// Palette values (GGGGG RRRRR BBBBB I).
inline constexpr uint16_t kRed = 0x07C0;
inline constexpr uint16_t kGreen = 0xF800;
inline constexpr uint16_t kBlue = 0x003E;
inline constexpr uint16_t kWhite = 0xFFFE;

}  // namespace koru::test
