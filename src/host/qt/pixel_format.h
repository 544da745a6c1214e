#pragma once
// The frame buffer's pixel format, chosen once per host colour depth by measuring which
// of the two 16-bit formats this host draws faster.

namespace koru {

// Logs the host's colour depth; when it differs from the depth the configuration last
// measured (BPPREG), measures the 15-bit and the 16-bit format and sets SEL15BPP and
// BPPREG. `trial_ms` is the length of each of the three trials.
void choose_pixel_format(int host_depth, int trial_ms = 500);

// Paints of a 256 x 256 picture in one format, scaled x3, x2.5 and x2 into an image of the
// window's format, in `ms` milliseconds.
int count_scaled_paints(bool format16, int ms);

}  // namespace koru
