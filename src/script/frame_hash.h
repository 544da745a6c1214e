#pragma once
// A hash of the composed picture, or of a rectangle of it: scripts compare screens with
// it, and two runs of one script show that they drew the same frames.

#include <cstdint>
#include <string>

namespace koru {

// In emulated pixels of the picture (the displayed width x height from its top-left).
struct FrameRect {
  int32_t x, y, width, height;
};
// The whole picture, whatever its size.
inline FrameRect whole_frame() { return {0, 0, -1, -1}; }

// Composes the frame and hashes the RGB colours of the rectangle's pixels with its size
// (64-bit FNV-1a, 16 hexadecimal digits). Empty, with the reason in `why`, for a
// rectangle that is not inside the picture.
std::string frame_hash(const FrameRect& rect, std::string& why);

}  // namespace koru
