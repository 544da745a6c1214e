#pragma once
// Measurements on captured sound: pitch from zero crossings, levels, single-frequency
// magnitudes and envelope times.

#include <algorithm>
#include <cmath>
#include <vector>

namespace koru::test {

// Frequency from the rising zero crossings, each placed between its two samples: exact to
// far below a cent over a second of a steady tone.
inline double measure_frequency(const std::vector<double>& x, double rate) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = at;
      last = at;
      ++count;
    }
  }
  if (count < 2) return 0;
  return (count - 1) / (last - first) * rate;
}

inline double peak(const std::vector<double>& x) {
  double m = 0;
  for (double v : x) m = std::max(m, std::fabs(v));
  return m;
}

inline double rms(const std::vector<double>& x) {
  double s = 0;
  for (double v : x) s += v * v;
  return x.empty() ? 0 : std::sqrt(s / x.size());
}

// Magnitude of the component at `hz` (Hann window, so that a strong neighbour does not
// leak in); a sine of amplitude A gives about A x N / 4.
inline double magnitude_at(const std::vector<double>& x, double rate, double hz) {
  double re = 0, im = 0;
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i) {
    double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
    double a = 2 * M_PI * hz * i / rate;
    re += x[i] * w * std::cos(a);
    im -= x[i] * w * std::sin(a);
  }
  return std::sqrt(re * re + im * im);
}

// Sign changes per sample.
inline double crossing_rate(const std::vector<double>& x) {
  int n = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if ((x[i - 1] < 0) != (x[i] < 0)) ++n;
  }
  return x.size() > 1 ? static_cast<double>(n) / (x.size() - 1) : 0;
}

// Samples until the last one at or above `level` (a falling envelope).
inline double time_to_fall(const std::vector<double>& x, double level) {
  for (size_t i = x.size(); i-- > 0;) {
    if (std::fabs(x[i]) >= level) return static_cast<double>(i);
  }
  return 0;
}

// Samples until the first one at or above `level` (a rising envelope).
inline double time_to_rise(const std::vector<double>& x, double level) {
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) >= level) return static_cast<double>(i);
  }
  return static_cast<double>(x.size());
}

}  // namespace koru::test
