// The SDL2 sound output: the audio stream, the lock-free ring between the emulation thread
// and SDL's audio thread, and the one-shot wave player.

#include "host/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace koru {

bool SdlAudio::open(uint32_t rate, uint32_t latency_ms, uint32_t period_ms) {
  close();
  error_.clear();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = SDL_GetError();
    return false;
  }
  subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  // The device's period, a power of two of frames near FMBETW milliseconds.
  uint32_t period = std::max<uint32_t>(64, rate * std::max<uint32_t>(period_ms, 1) / 1000);
  uint32_t pow2 = 64;
  while (pow2 * 2 <= period && pow2 < 16384) pow2 *= 2;
  want.samples = static_cast<Uint16>(pow2);
  want.callback = &SdlAudio::fill;
  want.userdata = this;
  SDL_AudioSpec got{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  if (device_ == 0) {
    error_ = SDL_GetError();
    close();
    return false;
  }
  prepare(rate, latency_ms, got.samples);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::prepare(uint32_t rate, uint32_t latency_ms, uint32_t period_frames) {
  rate_ = rate;
  latency_ms_ = latency_ms;
  target_ = std::max<size_t>(static_cast<size_t>(rate) * latency_ms / 1000, period_frames);
  capacity_ = target_ * 2 + period_frames + 1;
  ring_.assign(capacity_ * 2, 0);
  head_.store(0);
  tail_.store(0);
  ratio_ = 1.0;
  smoothed_error_ = integral_ = position_ = 0.0;
  previous_[0] = previous_[1] = 0;
  primed_.store(false);
}

void SdlAudio::close() {
  if (device_ != 0) {
    // SDL lets a running callback finish before this returns, so open() may then resize the ring.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

bool SdlAudio::play(const int16_t* frames, size_t count, uint32_t rate, uint32_t latency_ms, uint32_t period_ms) {
  bool report = false;
  if (rate_ != rate || device_ == 0 || latency_ms != latency_ms_) {
    if (failed_ && failed_rate_ == rate) return false;
    if (!open(rate, latency_ms, period_ms)) {
      report = !failed_;
      failed_ = true;
      failed_rate_ = rate;
      return report;
    }
    failed_ = false;
  }
  push(frames, count);
  return report;
}

size_t SdlAudio::queued() const {
  if (capacity_ == 0) return 0;
  size_t h = head_.load(std::memory_order_acquire), t = tail_.load(std::memory_order_acquire);
  // Adding the capacity keeps the difference from going below zero: with capacity 10, head 2 and
  // tail 8, 4 frames are queued.
  return (h + capacity_ - t) % capacity_;
}

namespace {

// The rate control: at most half a percent off 1. The ring's fill integrates the rate's
// error (a latency of 0.2 s moves by 1 % of itself per second for a 0.2 % error), so the
// proportional gain (the whole correction for a fill half a latency off) sets a time
// constant of some ten seconds, and the integral (per push, about every 20 ms) takes out a
// steady drift over a minute or so without overshooting much.
constexpr double kMostCorrection = 0.005;
constexpr double kProportional = 0.01;
constexpr double kIntegral = 0.000005;
constexpr double kSmoothing = 0.05;  // of each push's fill error into the smoothed one

}  // namespace

void SdlAudio::push(const int16_t* frames, size_t count) {
  if (capacity_ == 0) return;
  size_t have = queued();
  if (!rate_control_) {
    // As without the control: beyond one and a half times the latency what does not fit
    // is dropped.
    size_t room = have < target_ + target_ / 2 ? target_ + target_ / 2 - have : 0;
    room = std::min(room, capacity_ - 1 - have);
    size_t n = std::min(count, room);
    dropped_ += count - n;
    size_t h = head_.load(std::memory_order_relaxed);
    for (size_t i = 0; i < n; ++i) {
      ring_[2 * h] = frames[2 * i];
      ring_[2 * h + 1] = frames[2 * i + 1];
      h = h + 1 == capacity_ ? 0 : h + 1;
    }
    head_.store(h, std::memory_order_release);
    if (have + n >= target_ / 2) primed_.store(true, std::memory_order_release);
    return;
  }
  if (primed_.load(std::memory_order_acquire)) {
    double error = (static_cast<double>(have) - static_cast<double>(target_)) / static_cast<double>(target_);
    smoothed_error_ += kSmoothing * (error - smoothed_error_);
    integral_ = std::clamp(integral_ + kIntegral * smoothed_error_, -kMostCorrection, kMostCorrection);
    double correction = std::clamp(kProportional * smoothed_error_ + integral_, -kMostCorrection, kMostCorrection);
    ratio_ = 1.0 - correction;  // a ring above the latency gets fewer frames
  }
  // Linear interpolation between the previous input frame and each new one, one output
  // frame every 1 / ratio input frames. Only a ring past twice the latency drops.
  const double step = 1.0 / ratio_;
  size_t room = capacity_ - 1 - have;
  size_t h = head_.load(std::memory_order_relaxed);
  size_t written = 0;
  for (size_t i = 0; i < count; ++i) {
    const int16_t* cur = frames + 2 * i;
    while (position_ < 1.0) {
      if (written == room) {
        ++dropped_;
      } else {
        for (int c = 0; c < 2; ++c) {
          double v = previous_[c] + (cur[c] - previous_[c]) * position_;
          ring_[2 * h + static_cast<size_t>(c)] = static_cast<int16_t>(std::lround(v));
        }
        h = h + 1 == capacity_ ? 0 : h + 1;
        ++written;
      }
      position_ += step;
    }
    position_ -= 1.0;
    previous_[0] = cur[0];
    previous_[1] = cur[1];
  }
  head_.store(h, std::memory_order_release);
  if (have + written >= target_ / 2) primed_.store(true, std::memory_order_release);
}

void SdlAudio::consume(int16_t* out, size_t frames) {
  if (!primed_.load(std::memory_order_acquire)) {  // until the ring first holds half the latency
    std::memset(out, 0, frames * 4);
    return;
  }
  size_t t = tail_.load(std::memory_order_relaxed);
  const size_t h = head_.load(std::memory_order_acquire);
  size_t i = 0;
  for (; i < frames && t != h; ++i) {
    out[2 * i] = ring_[2 * t];
    out[2 * i + 1] = ring_[2 * t + 1];
    t = t + 1 == capacity_ ? 0 : t + 1;
  }
  tail_.store(t, std::memory_order_release);
  played_.fetch_add(i, std::memory_order_relaxed);
  if (i < frames) {
    std::memset(out + 2 * i, 0, (frames - i) * 4);
    underruns_.fetch_add(1, std::memory_order_relaxed);
  }
}

void SdlAudio::fill(void* self, uint8_t* stream, int bytes) {
  static_cast<SdlAudio*>(self)->consume(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 4);
}

SdlWave::~SdlWave() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlWave::play(const uint8_t* image, size_t bytes) {
  // The image is read as a 44-byte header, with the rate little-endian at byte 24, followed by
  // 8-bit mono samples.
  if (bytes < 44) return false;
  const uint32_t rate = static_cast<uint32_t>(image[24] | image[25] << 8 | image[26] << 16 | image[27] << 24);
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
  }
  // An open device keeps its rate, so another rate needs a new one.
  if (device_ != 0 && rate != rate_) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (device_ == 0) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = 512;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) return false;
    rate_ = rate;
  }
  // A new sound replaces whatever is still queued from the last.
  SDL_ClearQueuedAudio(device_);
  if (SDL_QueueAudio(device_, image + 44, static_cast<Uint32>(bytes - 44)) != 0) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlWave::stop() {
  // The device stays open, ready for the next play().
  if (device_ != 0) SDL_ClearQueuedAudio(device_);
}

}  // namespace koru
