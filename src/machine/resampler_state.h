#pragma once
// The rate converter's record.

#include <cstdint>

namespace koru {

// The coefficients of one output rate, built once and shared (sound/resampler.cpp).
struct Filter;

inline constexpr int kResamplerMaxTaps = 96;

inline constexpr int kResamplerChunk = 2048;  // input frames taken per pass

struct Resampler {
  const Filter* filter;  // the coefficients for out_rate, shared and never freed
  uint32_t out_rate;     // 0 until resampler_init
  uint32_t up, down;     // output n sits at input position n x down / up
  uint32_t taps;         // filter length in input samples
  uint32_t filled;       // input frames in the buffers
  uint64_t position;     // of the next output frame, in 1/up input frames from buffer start
  float buffer[2][kResamplerMaxTaps + kResamplerChunk];
};

}  // namespace koru
