// Hashing the composed picture's colours.

#include "script/frame_hash.h"

#include <cstdio>
#include <vector>

#include "host/screenshot.h"
#include "video/video_output.h"

namespace koru {

// Fingerprints the picture as it stands at the call: the frame is composed first, then copied out
// as RGB bytes, and the rectangle's size and rows go through one running hash. `why` is written
// only on refusal.
std::string frame_hash(const FrameRect& asked, std::string& why) {
  draw_frame_composition();
  const VideoOutput& out = video_output();
  std::vector<uint8_t> rgb = screenshot_rgb(out);
  const int32_t w = out.width, h = out.height;
  // A negative width alone selects the whole picture, whatever the other fields hold; a width of 0
  // is refused below.
  FrameRect r = asked.width < 0 ? FrameRect{0, 0, w, h} : asked;
  if (r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1 || r.x + r.width > w || r.y + r.height > h ||
      rgb.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {
    why = "the rectangle " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
          std::to_string(r.height) + " is not inside the picture of " + std::to_string(w) + "x" + std::to_string(h);
    return {};
  }
  uint64_t hash = 1469598103934665603ull;
  auto add = [&hash](uint8_t b) { hash = (hash ^ b) * 1099511628211ull; };
  // The size goes in first, because a 2x8 and a 4x4 area of one colour feed the same 48 pixel
  // bytes.
  for (int shift = 0; shift < 32; shift += 8) {
    add(static_cast<uint8_t>(r.width >> shift));
    add(static_cast<uint8_t>(r.height >> shift));
  }
  for (int32_t y = r.y; y < r.y + r.height; ++y) {
    const uint8_t* row = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + r.x) * 3];
    for (int32_t i = 0; i < r.width * 3; ++i) add(row[i]);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace koru
