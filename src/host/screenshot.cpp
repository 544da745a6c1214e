// Converting the displayed frame buffer to RGB and writing it as a PNG file; screenshot
// file names.

#include "host/screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "video/video_output.h"

namespace koru {
namespace {

// Copies the visible part of the frame buffer into packed RGB rows, writes them as a PNG and
// expands frame numbers in file names. write_screenshot takes its rows from screenshot_rgb and
// keeps the libpng handles and the open file in a PngFile, whose destructor releases whatever was
// obtained by the time of an early return. Once the picture is written, the file is taken out of
// it so that the result of closing can be checked.
struct PngFile {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngFile() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (file) std::fclose(file);
  }
};

}  // namespace

std::vector<uint8_t> screenshot_rgb(const VideoOutput& out) {
  int32_t w = out.width, h = out.height;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  // Without a frame buffer the picture keeps its full size and is all black.
  if (!out.pixels) return rgb;
  uint8_t* d = rgb.data();
  for (int32_t y = 0; y < h; ++y) {
    // Rows lie kFrameWidth pixels apart whatever the displayed width, and the picture starts
    // kPictureOrigin pixels in from the left and from the top.
    const uint16_t* row = out.pixels + (kPictureOrigin + y) * kFrameWidth + kPictureOrigin;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = row[x];
      uint32_t r, g, b;
      if (out.format16) {
        // Each channel's top bits are repeated in its low bits, so that full intensity reaches
        // 255: red 31 gives 248 | 7 = 255, and green 63 gives 252 | 3 = 255.
        r = (p >> 11) & 31;
        g = (p >> 5) & 63;
        b = p & 31;
        *d++ = static_cast<uint8_t>(r << 3 | r >> 2);
        *d++ = static_cast<uint8_t>(g << 2 | g >> 4);
      } else {
        r = (p >> 10) & 31;  // bit 15 (the intensity bit) is not part of the colour
        g = (p >> 5) & 31;
        b = p & 31;
        *d++ = static_cast<uint8_t>(r << 3 | r >> 2);
        *d++ = static_cast<uint8_t>(g << 3 | g >> 2);
      }
      *d++ = static_cast<uint8_t>(b << 3 | b >> 2);
    }
  }
  return rgb;
}

bool write_screenshot(const VideoOutput& out, const std::string& path, std::string& error) {
  std::vector<uint8_t> rgb = screenshot_rgb(out);
  if (out.width <= 0 || out.height <= 0) {
    error = "the screen has no picture to save";
    return false;
  }
  PngFile f;
  f.file = std::fopen(path.c_str(), "wb");
  if (!f.file) {
    error = std::strerror(errno);
    return false;
  }
  f.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (f.png) f.info = png_create_info_struct(f.png);
  if (!f.png || !f.info) {
    error = "out of memory";
    return false;
  }
  // libpng reports an error by jumping back here. rgb and f are built before this point, so the
  // jump skips no destructor and f still cleans up on return.
  if (setjmp(png_jmpbuf(f.png))) {
    error = "write failed";
    return false;
  }
  png_init_io(f.png, f.file);
  png_set_IHDR(f.png, f.info, static_cast<png_uint_32>(out.width), static_cast<png_uint_32>(out.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(f.png, f.info);
  for (int32_t y = 0; y < out.height; ++y) {
    png_write_row(f.png, rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width) * 3);
  }
  png_write_end(f.png, nullptr);
  std::FILE* file = f.file;
  f.file = nullptr;
  // Buffered bytes may reach the disk only now or in fclose, so a full disk can show up as late as
  // this; both results count.
  if (std::fflush(file) != 0 || std::ferror(file)) {
    error = std::strerror(errno);
    std::fclose(file);
    return false;
  }
  if (std::fclose(file) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

std::string screenshot_name(const std::string& pattern, uint64_t frame) {
  std::string name;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // For frame 12, "shot%d%%.png" becomes "shot12%.png". A '%' before any other character, or at
    // the end, is copied as it stands.
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'd') {
        name += std::to_string(frame);
        ++i;
        continue;
      }
      if (pattern[i + 1] == '%') {
        name += '%';
        ++i;
        continue;
      }
    }
    name += pattern[i];
  }
  return name;
}

bool has_frame_number(const std::string& pattern) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == '%') {
      if (pattern[i + 1] == 'd') return true;
      // Skipping the second '%' keeps "%%d" from counting as a frame number, in step with
      // screenshot_name.
      ++i;  // "%%"
    }
  }
  return false;
}

}  // namespace koru
