#pragma once
// Pictures of the emulated screen: the displayed width x height of the frame buffer,
// taken from the picture origin and converted to 24-bit RGB, written as PNG files.

#include <cstdint>
#include <string>
#include <vector>

namespace koru {

struct VideoOutput;

// The displayed picture as rows of RGB bytes (width x height x 3).
std::vector<uint8_t> screenshot_rgb(const VideoOutput& out);

// Writes the displayed picture to `path`; false (and `error` says why) when the file
// cannot be written.
bool write_screenshot(const VideoOutput& out, const std::string& path, std::string& error);

// A name for the screenshot of frame `frame`: every "%d" in `pattern` becomes the number,
// "%%" a single '%'. Nothing else is interpreted.
std::string screenshot_name(const std::string& pattern, uint64_t frame);
// Whether a --screenshot-every name holds the frame number.
bool has_frame_number(const std::string& pattern);

}  // namespace koru
