// The host frame buffer's set-up and scale, and the per-frame composition a front end asks
// for.

#include "video/video_output.h"

#include <cstring>

#include "io/io_mouse.h"
#include "machine/machine_state.h"
#include "video/video.h"

namespace koru {
namespace {

alignas(64) uint16_t g_pixels[kFrameHeight * kFrameWidth];
// Value-initialised first, so pixels is null and ready is 0 until setup_frame_buffer runs; the
// sizes and scales already describe a 768 x 512 picture shown 1:1.
VideoOutput g_output = [] {
  VideoOutput o{};
  o.max_height = kMaxPictureHeight;
  o.max_width = kMaxPictureWidth;
  o.width = 768;
  o.height = 512;
  o.h_scale = 4096;
  o.v_scale = 1024;
  o.client_width = 768;
  o.client_height = 512;
  o.bits_per_pixel = 16;
  o.bytes_per_pixel = 2;
  o.format16 = 1;
  o.blend_mask = kBlendMask16;
  o.screen_width = 1024;
  o.screen_height = 768;
  return o;
}();

}  // namespace

VideoOutput& video_output() { return g_output; }

void setup_frame_buffer(bool format16) {
  VideoOutput& o = g_output;
  o.pixels = g_pixels;
  std::memset(g_pixels, 0, sizeof g_pixels);
  o.format16 = format16 ? 1 : 0;
  o.blend_mask = format16 ? kBlendMask16 : kBlendMask15;
  o.bits_per_pixel = 16;
  o.bytes_per_pixel = 2;
  o.max_height = kMaxPictureHeight;
  o.max_width = kMaxPictureWidth;
  // The machine's screen as the frame buffer first shows it: 768 x 512 at 31 kHz, full
  // contrast.
  machine.crtc.reg[20] = 0x0416;
  machine.system_port.reg[1] = 15;
  // Reads format16 and the contrast register, so both are set above. It returns early when neither
  // differs from the table in use, and then only the next call requests the redraw the cleared
  // buffer needs.
  rebuild_colour_table();
  force_full_redraw();
  o.ready = 1;
  o.resize_pending = 1;
}

void compute_scale(VideoOutput& o, int32_t w, int32_t h) {
  uint32_t r20 = machine.crtc.reg[20];
  // 0-3 from the low bits of R20, plus 4 when bit 1 of system port register 7 is set.
  uint32_t r = (r20 & 3) + ((machine.system_port.reg[7] & 0x02) ? 4 : 0);
  bool double_height = (r20 & 0x0C) == 0;
  int32_t hs = 4096, vs = 1024;
  switch (machine.options.crt) {
    case 0:
      hs = (r == 0 || r == 4 || r == 5 || (r == 1 && w < 384)) ? 8192 : 4096;
      vs = double_height ? 2048 : 1024;
      break;
    case 1:
      if (r == 0 || r == 4) {
        // 2.5 times: 256 pixels become 640, as do 512 at the 5120 below.
        hs = 10240;
      } else if (r == 1) {
        hs = w < 384 ? 8192 : 5120;
      } else if (r == 5) {
        hs = 8192;
      }
      vs = double_height ? 2048 : 1024;
      break;
    case 2: break;
    default:
      // Fill the usable screen (this host offers no display-mode list to choose from).
      if (w > 0 && h > 0) {
        // Truncates: 1024 * 4096 / 768 gives 5461, which scales 768 back to 1023, not 1024. A zero
        // size skips the division and keeps 1:1.
        hs = o.screen_width * 4096 / w;
        vs = (machine.options.crt == 3 ? o.screen_height - 20 : o.screen_height) * 1024 / h;
      }
      break;
  }
  o.h_scale = hs;
  o.v_scale = vs;
}

bool draw_frame_composition() {
  VideoOutput& o = g_output;
  if (!o.ready) return false;
  // Must precede composition, which consumes the full-redraw countdown this may set.
  palette_refresh_check();
  compose_frame(o);
  int32_t cw = static_cast<int32_t>(static_cast<int64_t>(o.width) * o.h_scale / 4096);
  int32_t ch = static_cast<int32_t>(static_cast<int64_t>(o.height) * o.v_scale / 1024);
  bool changed = cw != o.client_width || ch != o.client_height;
  o.client_width = cw;
  o.client_height = ch;
  // Only ever raised here, so a request not yet handled survives later frames of unchanged size.
  if (changed) o.resize_pending = 1;
  return changed;
}

void install_video_output() {
  // The callback reads the record when called, so it reports the latest composed size and scale.
  set_mouse_display_source([] {
    const VideoOutput& v = video_output();
    return MouseDisplay{v.width, v.height, v.h_scale, v.v_scale};
  });
}

}  // namespace koru
