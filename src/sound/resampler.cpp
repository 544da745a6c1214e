// The windowed-sinc filter tables and the polyphase rate conversion to the output rate.

#include "sound/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

#include "sound/ym2151.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace koru {
namespace {

// Zeroth-order modified Bessel function, for the Kaiser window.
double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

struct Filter {
  uint32_t out_rate = 0;
  uint32_t up = 0, taps = 0;
  std::vector<float> coefficients;  // [phase][tap], tap 0 for the oldest input
};

// The filter's transition band is centred on the output's Nyquist frequency: what folds
// back lands above the pass band's edge (18.8 kHz at 44.1 kHz), so the pass band stays clean
// with a short filter. Kaiser beta 8 gives about 80 dB of stop-band attenuation.
namespace {

Filter make_filter(uint32_t out_rate, uint32_t up) {
  Filter f;
  f.out_rate = out_rate;
  f.up = up;
  uint32_t taps = static_cast<uint32_t>(std::ceil(48.0 * 44100.0 / out_rate / 4.0)) * 4;
  f.taps = std::clamp<uint32_t>(taps, 16, kResamplerMaxTaps);
  const double cutoff = std::min(0.5 * out_rate, 0.45 * kOpmSampleRate) / kOpmSampleRate;  // of the input rate
  const double beta = 8.0;
  const double half = f.taps / 2.0;
  f.coefficients.resize(static_cast<size_t>(up) * f.taps);
  for (uint32_t p = 0; p < up; ++p) {
    double sum = 0;
    float* h = &f.coefficients[static_cast<size_t>(p) * f.taps];
    std::vector<double> row(f.taps);
    for (uint32_t k = 0; k < f.taps; ++k) {
      // Distance from the output instant to input sample j = i + taps/2 - k.
      double tau = static_cast<double>(p) / up - half + k;
      double x = 2.0 * cutoff * tau;
      double sinc = x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
      double w = tau / half;
      double window = std::fabs(w) >= 1.0 ? 0.0 : bessel_i0(beta * std::sqrt(1.0 - w * w)) / bessel_i0(beta);
      row[k] = sinc * window;
      sum += row[k];
    }
    // Stored in input order (oldest input first), so the convolution runs forwards.
    for (uint32_t k = 0; k < f.taps; ++k) h[f.taps - 1 - k] = static_cast<float>(row[k] / sum);
  }
  return f;
}

const Filter& filter_for(uint32_t out_rate, uint32_t up) {
  // Filters are made once per rate and live as long as the program, so that resamplers
  // may keep pointers to them.
  static std::mutex lock;
  static std::vector<std::unique_ptr<Filter>> cache;
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& f : cache) {
    if (f->out_rate == out_rate) return *f;
  }
  cache.push_back(std::make_unique<Filter>(make_filter(out_rate, up)));
  return *cache.back();
}

int16_t to_pcm16(float v) {
  float c = std::clamp(v, -32768.0f, 32767.0f);
  return static_cast<int16_t>(c < 0 ? c - 0.5f : c + 0.5f);
}

// Takes n interleaved stereo frames into the two channels' buffers.
void split_input(const int32_t* in, int n, float* left, float* right) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    const __m128 a = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)));
    const __m128 b = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 4)));
    _mm_storeu_ps(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }
#endif
  for (; i < n; ++i) {
    left[i] = static_cast<float>(in[2 * i]);
    right[i] = static_cast<float>(in[2 * i + 1]);
  }
}

// One output frame: the filter h (taps, a multiple of 4) over both channels' inputs. Four
// partial sums per side, tap k adding to sum k mod 4, in a fixed order, so that the
// result is the same on every run and with or without the vector unit.
void convolve(const float* h, const float* xl, const float* xr, uint32_t taps, int16_t* out) {
#if defined(__SSE2__)
  __m128 al = _mm_setzero_ps(), ar = _mm_setzero_ps();
  for (uint32_t k = 0; k < taps; k += 4) {
    const __m128 c = _mm_loadu_ps(h + k);
    al = _mm_add_ps(al, _mm_mul_ps(_mm_loadu_ps(xl + k), c));
    ar = _mm_add_ps(ar, _mm_mul_ps(_mm_loadu_ps(xr + k), c));
  }
  alignas(16) float sl[4], sr[4];
  _mm_store_ps(sl, al);
  _mm_store_ps(sr, ar);
#else
  float sl[4] = {0, 0, 0, 0}, sr[4] = {0, 0, 0, 0};
  for (uint32_t k = 0; k < taps; k += 4) {
    for (int j = 0; j < 4; ++j) {
      sl[j] += xl[k + j] * h[k + j];
      sr[j] += xr[k + j] * h[k + j];
    }
  }
#endif
  out[0] = to_pcm16((sl[0] + sl[1]) + (sl[2] + sl[3]));
  out[1] = to_pcm16((sr[0] + sr[1]) + (sr[2] + sr[3]));
}

}  // namespace

void resampler_init(Resampler& r, uint32_t out_rate) {
  std::memset(&r, 0, sizeof r);
  if (out_rate == 0) out_rate = 44100;
  uint32_t g = std::gcd(out_rate, static_cast<uint32_t>(kOpmSampleRate));
  r.out_rate = out_rate;
  r.up = out_rate / g;
  r.down = kOpmSampleRate / g;
  r.filter = &filter_for(r.out_rate, r.up);
  r.taps = r.filter->taps;
  // Silence before the first input frame, which becomes the centre of the first output.
  r.filled = r.taps / 2 - 1;
  r.position = static_cast<uint64_t>(r.filled) * r.up;
}

int resampler_run(Resampler& r, const int32_t* in, int n, int16_t* out) {
  const Filter& f = *r.filter;
  const uint32_t taps = f.taps;
  int produced = 0;
  while (n > 0) {
    int take = std::min<int>(n, kResamplerChunk);
    split_input(in, take, r.buffer[0] + r.filled, r.buffer[1] + r.filled);
    r.filled += take;
    in += 2 * take;
    n -= take;
    // Output frame at input position i + p/up uses inputs i + taps/2 - k, k = 0..taps-1.
    uint64_t i = r.position / r.up;
    uint32_t p = static_cast<uint32_t>(r.position % r.up);
    const uint32_t whole = r.down / r.up, part = r.down % r.up;
    while (i + taps / 2 < r.filled) {
      const float* h = &f.coefficients[static_cast<size_t>(p) * taps];
      const size_t first = static_cast<size_t>(i + taps / 2 - (taps - 1));
      convolve(h, &r.buffer[0][first], &r.buffer[1][first], taps, out + 2 * produced);
      ++produced;
      i += whole;
      p += part;
      if (p >= r.up) {
        p -= r.up;
        ++i;
      }
    }
    r.position = i * r.up + p;
    // Keep the last taps input frames (and whatever the next output still needs).
    uint64_t first_needed = r.position / r.up + taps / 2 + 1 > taps ? r.position / r.up + taps / 2 + 1 - taps : 0;
    if (first_needed > 0) {
      uint32_t keep = r.filled - static_cast<uint32_t>(first_needed);
      std::memmove(r.buffer[0], r.buffer[0] + first_needed, keep * sizeof(float));
      std::memmove(r.buffer[1], r.buffer[1] + first_needed, keep * sizeof(float));
      r.filled = keep;
      r.position -= first_needed * r.up;
    }
  }
  return produced;
}

}  // namespace koru
