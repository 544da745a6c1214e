#pragma once
// Rate conversion of the synthesis output (62.5 kHz) to the host's output rate (44.1 or
// 22.05 kHz): a polyphase windowed-sinc low-pass, so that nothing above the output's
// Nyquist frequency folds back into the audible band.

#include <cstdint>

namespace koru {

inline constexpr int kResamplerMaxTaps = 96;
inline constexpr int kResamplerChunk = 2048;  // input frames taken per pass

struct Filter;

struct Resampler {
  const Filter* filter;  // the coefficients for out_rate, shared and never freed
  uint32_t out_rate;     // 0 until resampler_init
  uint32_t up, down;     // output n sits at input position n x down / up
  uint32_t taps;         // filter length in input samples
  uint32_t filled;       // input frames in the buffers
  uint64_t position;     // of the next output frame, in 1/up input frames from buffer start
  float buffer[2][kResamplerMaxTaps + kResamplerChunk];
};

// Prepares conversion from 62500 Hz to out_rate (44100 or 22050; other rates use the
// 44100 filter's shape scaled to the rate). Output frame n is the input at n x 62500 /
// out_rate; it is delivered once the filter has seen taps / 2 input frames beyond it.
void resampler_init(Resampler& r, uint32_t out_rate);
// Converts interleaved stereo input frames (left, right) into interleaved 16-bit output
// frames; returns the number of output frames written. `out` must have room for
// n x out_rate / 62500 + 2 frames.
int resampler_run(Resampler& r, const int32_t* in, int n, int16_t* out);

}  // namespace koru
