#pragma once
// The sound output through SDL2: one audio stream, fed from the emulation thread through
// a lock-free single-producer, single-consumer ring that SDL's audio thread empties.
//
// Latency: the ring is kept near `latency_ms` (FMLATE) of sound. The emulation's pacing
// holds the production rate near real time, but the host's clock and the sound card's
// drift apart: the producer resamples what it queues by a ratio within half a percent of
// 1, steered by how far the ring's fill is from the latency (proportional and integral),
// so that the ring neither runs dry nor overflows, and nothing is dropped or played as
// silence. Only a burst (a fast forward, a stall) beyond twice the latency is cut, and
// the device plays silence until the ring has first filled to half the latency.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace koru {

class SdlAudio {
 public:
  SdlAudio() = default;
  ~SdlAudio() { close(); }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the host's audio device for 16-bit stereo at `rate`, the device asking for
  // `period_ms` (FMBETW) of sound at a time. False when the host has no audio device:
  // error() says why, and push() does nothing, so the machine runs on silently.
  bool open(uint32_t rate, uint32_t latency_ms, uint32_t period_ms);
  void close();
  bool is_open() const { return device_ != 0; }
  const std::string& error() const { return error_; }
  uint32_t rate() const { return rate_; }

  // Emulation thread: queues interleaved frames (left, right), resampled by ratio().
  void push(const int16_t* frames, size_t count);
  // The ring without a device (for measurements and tests): `pull` then plays from it as
  // the device's callback does.
  void prepare(uint32_t rate, uint32_t latency_ms, uint32_t period_frames);
  void pull(int16_t* out, size_t frames) { consume(out, frames); }
  // Output frames per input frame of the last push, and the rate control's switch (off:
  // every frame as it comes, for comparison).
  double ratio() const { return ratio_; }
  void set_rate_control(bool on) { rate_control_ = on; }
  size_t target() const { return target_; }
  // What a host's audio_frames does: opens the device at the first frames' rate (again
  // when the rate changes) and queues them. A device that cannot be opened is tried only
  // once; the return value is then true exactly once, for the host to show error().
  bool play(const int16_t* frames, size_t count, uint32_t rate, uint32_t latency_ms, uint32_t period_ms);
  // Frames queued and not yet handed to the device.
  size_t queued() const;
  // Counters for the information window and the tests.
  uint64_t frames_dropped() const { return dropped_; }
  uint64_t frames_played() const { return played_.load(std::memory_order_relaxed); }
  uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

 private:
  static void fill(void* self, uint8_t* stream, int bytes);
  void consume(int16_t* out, size_t frames);

  uint32_t device_ = 0;
  uint32_t rate_ = 0;
  uint32_t latency_ms_ = 0;
  size_t target_ = 0;    // frames of latency
  size_t capacity_ = 0;  // ring size in frames (one slot stays free)
  std::vector<int16_t> ring_;
  std::atomic<size_t> head_{0};  // next frame the producer writes
  std::atomic<size_t> tail_{0};  // next frame the consumer reads
  uint64_t dropped_ = 0;
  // The rate control's state: the smoothed fill error, its integral, the resampler's
  // position between the previous input frame and the next.
  bool rate_control_ = true;
  double ratio_ = 1.0;
  double smoothed_error_ = 0.0;
  double integral_ = 0.0;
  double position_ = 0.0;
  int16_t previous_[2] = {0, 0};
  std::atomic<bool> primed_{false};
  std::atomic<uint64_t> played_{0};
  std::atomic<uint64_t> underruns_{0};
  bool subsystem_ = false;
  bool failed_ = false;
  uint32_t failed_rate_ = 0;
  std::string error_;
};

// The ADPCM's wave output of the modes without the sound library: one in-memory 8-bit mono
// RIFF WAVE image at a time, queued to its own SDL device at the image's rate.
class SdlWave {
 public:
  SdlWave() = default;
  ~SdlWave();
  SdlWave(const SdlWave&) = delete;
  SdlWave& operator=(const SdlWave&) = delete;

  // Starts the image (cutting the one playing); false when it cannot be played.
  bool play(const uint8_t* image, size_t bytes);
  void stop();

 private:
  uint32_t device_ = 0;
  uint32_t rate_ = 0;
  bool subsystem_ = false;
};

}  // namespace koru
