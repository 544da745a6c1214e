#pragma once
// The host frame buffer the video subsystem composes the emulated picture into, and what
// a window needs to show it.
//
// For a front end (the desktop window, the headless runner's screenshots):
// - `pixels` is kFrameHeight rows of kFrameWidth 16-bit pixels, top row first, row pitch
//   kFramePitchBytes (2080 bytes). The host owns nothing: the buffer lives as long as the
//   program and never moves.
// - The pixel format follows `format16`: 1 = RGB 565 (red 0xF800, green 0x07E0, blue
//   0x001F; Qt's QImage::Format_RGB16), 0 = RGB 555 (red 0x7C00, green 0x03E0, blue
//   0x001F, bit 15 carries the palette's intensity bit and is to be ignored;
//   QImage::Format_RGB555). `blend_mask` is the matching half-blend mask.
// - The emulated screen is the `width` x `height` pixels at (kPictureOrigin,
//   kPictureOrigin) of the buffer; the 16-pixel border takes the fine-scrolled text and
//   the sprites that hang off the picture's top and left edges and is never shown.
// - The window shows that picture scaled to `client_width` x `client_height`
//   (= width x h_scale / 4096, height x v_scale / 1024), dropping pixels rather than
//   blending. The same factors convert window coordinates back to emulated ones (mouse).
// - After each composition, picture lines dirty_top up to but not including dirty_bottom
//   (0 = the picture's top) changed; dirty_top == dirty_bottom means nothing changed,
//   except when `resize_pending` asks for a full repaint.
// All of it is written on the emulation thread between frame slices; a front end on the
// same thread may read it at any time between compositions.

#include <cstdint>

namespace koru {

inline constexpr int32_t kFrameWidth = 1040;
inline constexpr int32_t kFrameHeight = 880;
inline constexpr int32_t kFramePitchBytes = kFrameWidth * 2;
inline constexpr int32_t kPictureOrigin = 16;
inline constexpr int32_t kMaxPictureWidth = 1024;
inline constexpr int32_t kMaxPictureHeight = 848;

// Half-blend masks: the lowest bit of every colour field cleared, so that the sum of two
// masked pixels halved never carries from one field into the next.
inline constexpr uint16_t kBlendMask15 = 0x7BDE;
inline constexpr uint16_t kBlendMask16 = 0xF7DE;

struct VideoOutput {
  uint16_t* pixels;  // kFrameHeight x kFrameWidth, or nullptr before setup_frame_buffer
  int32_t dirty_top;
  int32_t dirty_bottom;  // one past the last changed line
  int32_t max_height;    // 848
  int32_t max_width;     // 1024
  int32_t width;         // displayed width and height of the emulated screen
  int32_t height;
  int32_t h_scale;  // 1/4096 units
  int32_t v_scale;  // 1/1024 units
  int32_t client_width;
  int32_t client_height;
  int32_t bits_per_pixel;   // 16
  int32_t bytes_per_pixel;  // 2
  int32_t format16;         // 1 = RGB 565, 0 = RGB 555
  uint16_t blend_mask;
  // Usable host screen, for the window-size mode that fills the screen (CRT 3); the
  // front end sets it, the headless runner leaves the default.
  int32_t screen_width;
  int32_t screen_height;
  int32_t ready;           // the buffer exists
  int32_t resize_pending;  // the client size changed: repaint everything
};

VideoOutput& video_output();

// Creates (or re-creates) the frame buffer in one pixel format: cleared to black, the
// CRTC's mode register set to 768 x 512 and the contrast to 15, the host colours rebuilt.
void setup_frame_buffer(bool format16);

// The frame buffer's pixel at picture coordinates (x, y).
inline uint16_t* picture_row(VideoOutput& out, int32_t y) {
  return out.pixels + (kPictureOrigin + y) * kFrameWidth + kPictureOrigin;
}

// One drawn frame, as the loop's display step does it: the palette redraw policy, the
// composition of the frame into the buffer, and the client size from the scale rules.
// Returns true when the client size changed (the window must be resized and repainted).
bool draw_frame_composition();

// The scale factors of the window-size option for a picture of w x h (also sets
// h_scale and v_scale in the record).
void compute_scale(VideoOutput& out, int32_t w, int32_t h);

// Program load: the mouse maps the pointer with this output's displayed size and scale
// (before the first composition, the start-up screen's).
void install_video_output();

}  // namespace koru
