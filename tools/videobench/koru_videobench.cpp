// koru-videobench [--frames N]: the time the compositor takes per frame, on three fixed
// screens filled with pseudo-random VRAM:
//   a  768 x 512, text, four 16-colour graphic pages, 128 sprites and both BG planes on,
//      redrawn in full every frame (sprites on);
//   b  the same layers at 512 x 512 with the 65536-colour page under half-tone;
//   c  768 x 512 text and graphics where nothing changes between frames.
// Each case prints one line ending with us_per_frame=... (the best batch of 20 frames).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/load_cfg.h"
#include "app/wiring.h"
#include "cpu/memory.h"
#include "io/io_area.h"
#include "machine/machine_state.h"
#include "video/io_spr.h"
#include "video/raster_log.h"
#include "video/vid_grap.h"
#include "video/video.h"
#include "video/video_output.h"

namespace {

using namespace koru;

uint32_t g_seed = 0x12345678;
uint32_t next_random() {
  g_seed ^= g_seed << 13;
  g_seed ^= g_seed >> 17;
  g_seed ^= g_seed << 5;
  return g_seed;
}

void fresh_machine() {
  install_machine_wiring();  // the devices' slots and pages, as at program load
  construct_machine();
  set_default_options(machine.options, false);
  machine.ram = address_space_image();
  clear_address_space();
  machine.ram_size = 0x400000;
  install_io_map();
  setup_frame_buffer(true);
}

void vc_write(uint32_t index, uint8_t v) { bus_write8(0xE82400 + 0x100 * (index / 2) + (index & 1), v); }

void set_memory_mode(uint32_t r20) {
  machine.crtc.reg[20] = static_cast<uint16_t>(r20);
  install_graphic_pages();
}

void fill_palette() {
  for (uint32_t i = 0; i < 512; ++i) bus_write16(0xE82000 + 2 * i, (next_random() & 0xFFFE) | 2);
}

// Text: a screenful of "characters", a quarter of the 8-pixel groups empty.
void fill_text() {
  for (uint32_t p = 0; p < 4; ++p) {
    for (uint32_t o = 0; o < 0x20000; o += 2) {
      uint32_t v = (next_random() & 3) ? next_random() & 0xFFFF : 0;
      bus_write16(0xE00000 + p * 0x20000 + o, v);
    }
  }
}

void fill_graphics16() {
  for (uint32_t a = 0xC00000; a < 0xE00000; a += 2) bus_write16(a, next_random() & 0x0F);
}

void fill_graphics64k() {
  for (uint32_t a = 0xC00000; a < 0xC80000; a += 2) bus_write16(a, (next_random() & 7) ? next_random() & 0xFFFF : 0);
}

void fill_sprites() {
  for (uint32_t a = 0xEB8000; a < 0xEC0000; a += 2) bus_write16(a, next_random() & 0xFFFF);  // PCG and BG data
  for (uint32_t n = 0; n < 128; ++n) {
    uint32_t a = 0xEB0000 + 8 * n;
    bus_write16(a, 16 + next_random() % 760);
    bus_write16(a + 2, 16 + next_random() % 500);
    bus_write16(a + 4, next_random() & 0xCFFF);
    bus_write16(a + 6, 1 + next_random() % 3);
  }
  bus_write16(0xEB080C, 4);  // the sprite screen's origin at the picture's
  bus_write16(0xEB080E, 0);
  bus_write16(0xEB0810, 0x04);  // 256 wide, 512 lines: 8 x 8 tiles, both BG planes
  bus_write16(0xEB0808, 0x0209);
}

void start_frame() {
  start_raster_log();
  sprite_frame_start();
  latch_video_controller();
  sprite_latch_resolution();
}

// The machine is shared with other work: the figure is the best of batches of 20 frames,
// the time the compositor needs when nothing else takes the core.
double time_frames(uint32_t frames) {
  for (uint32_t i = 0; i < 10; ++i) {
    start_frame();
    draw_frame_composition();
  }
  double best = 1e30;
  for (uint32_t done = 0; done < frames;) {
    uint32_t batch = frames - done < 20 ? frames - done : 20;
    auto t0 = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < batch; ++i) {
      start_frame();
      draw_frame_composition();
    }
    auto t1 = std::chrono::steady_clock::now();
    double us = std::chrono::duration<double, std::micro>(t1 - t0).count() / batch;
    if (us < best) best = us;
    done += batch;
  }
  return best;
}

void report(const char* name, const char* what, uint32_t frames, double us) {
  std::printf("case=%s %s frames=%u layers=\"%s\" us_per_frame=%.1f\n", name, what, frames, machine.video.layer_text,
              us);
}

void case_a(uint32_t frames) {
  fresh_machine();
  set_memory_mode(0x0016);  // 768 x 512, 16 colours
  fill_palette();
  fill_text();
  fill_graphics16();
  fill_sprites();
  vc_write(2, 0x06);  // sprites in front, then text, then graphics
  vc_write(3, 0xE4);
  vc_write(5, 0x6F);
  report("a", "768x512 text+4x16-colour+128-sprites+2-BG full-redraw", frames, time_frames(frames));
}

void case_b(uint32_t frames) {
  fresh_machine();
  machine.crtc.reg[3] = 64;  // 512 pixels wide
  set_memory_mode(0x0315);   // 512 x 512, 65536 colours
  vc_write(1, 3);
  fill_palette();
  fill_text();
  fill_graphics64k();
  fill_sprites();
  vc_write(2, 0x06);
  vc_write(4, 0x40);  // AH: half-tone
  vc_write(5, 0x6F);
  report("b", "512x512 text+65536-colour-half-tone+128-sprites+2-BG full-redraw", frames, time_frames(frames));
}

void case_c(uint32_t frames) {
  fresh_machine();
  set_memory_mode(0x0016);
  fill_palette();
  fill_text();
  fill_graphics16();
  vc_write(2, 0x06);
  vc_write(3, 0xE4);
  vc_write(5, 0x2F);
  start_frame();
  machine.video.full_countdown = 1;
  draw_frame_composition();
  machine.vc.palette_writes = 0;
  report("c", "768x512 text+4x16-colour nothing-changed", frames, time_frames(frames));
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t frames = 200;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      std::fprintf(stderr, "usage: koru-videobench [--frames N]\n");
      return 2;
    }
  }
  if (frames == 0) frames = 1;
  if (!address_space_image()) {
    std::fprintf(stderr, "koru-videobench: no memory for the address space\n");
    return 1;
  }
  case_a(frames);
  case_b(frames);
  case_c(frames);
  return 0;
}
