#pragma once
// Rate conversion of the synthesis output (62.5 kHz) to the host's output rate (44.1 or
// 22.05 kHz): a polyphase windowed-sinc low-pass, so that nothing above the output's
// Nyquist frequency folds back into the audible band.

#include <cstdint>
#include "machine/resampler_state.h"

namespace koru {

// Prepares conversion from 62500 Hz to out_rate (44100 or 22050; other rates use the
// 44100 filter's shape scaled to the rate). Output frame n is the input at n x 62500 /
// out_rate; it is delivered once the filter has seen taps / 2 input frames beyond it.
void resampler_init(Resampler& r, uint32_t out_rate);
// Converts interleaved stereo input frames (left, right) into interleaved 16-bit output
// frames; returns the number of output frames written. `out` must have room for
// n x out_rate / 62500 + 2 frames.
int resampler_run(Resampler& r, const int32_t* in, int n, int16_t* out);

}  // namespace koru
