// koru-audiodrift [--seconds N] [--drift PERCENT] [--latency MS] [--period MS] [--no-control]
//
// The sound output against a real audio device's clock: SDL's device (use
// SDL_AUDIODRIVER=disk with SDL_DISKAUDIOFILE=/dev/null, or dummy, where there is no sound
// card) takes the sound at its own pace while this program produces a tune in blocks of
// 20 ms of a host clock that runs PERCENT faster (or slower, negative) than real time, as
// the emulation's pacing would. It prints the frames dropped and the device's silent
// blocks, with the rate control on (the default) or off.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/sdl_audio.h"

int main(int argc, char** argv) {
  double seconds = 60, drift = 0.3;
  uint32_t latency = 400, period_ms = 93;  // a period of 4096 frames: the disk driver's delay rounds little
  bool control = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (a == "--drift" && i + 1 < argc) {
      drift = std::atof(argv[++i]);
    } else if (a == "--latency" && i + 1 < argc) {
      latency = static_cast<uint32_t>(std::atoi(argv[++i]));
    } else if (a == "--period" && i + 1 < argc) {
      period_ms = static_cast<uint32_t>(std::atoi(argv[++i]));
    } else if (a == "--no-control") {
      control = false;
    } else {
      std::fprintf(
          stderr,
          "usage: koru-audiodrift [--seconds N] [--drift PERCENT] [--latency MS] [--period MS] [--no-control]\n");
      return 2;
    }
  }
  constexpr uint32_t kRate = 44100;
  constexpr size_t kBlock = 882;  // 20 ms
  koru::SdlAudio audio;
  audio.set_rate_control(control);
  if (!audio.open(kRate, latency, period_ms)) {
    std::fprintf(stderr, "koru-audiodrift: no audio device: %s\n", audio.error().c_str());
    return 1;
  }
  std::vector<int16_t> block(2 * kBlock);
  uint64_t produced = 0;
  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  const auto period = std::chrono::duration<double>(0.020 / (1.0 + drift / 100.0));
  uint64_t silent_at_start = 0;
  bool settled = false;
  for (uint64_t n = 0; std::chrono::duration<double>(clock::now() - start).count() < seconds; ++n) {
    for (size_t i = 0; i < kBlock; ++i, ++produced) {
      auto v = static_cast<int16_t>(8000 * std::sin(static_cast<double>(produced) * 2 * 3.14159265 * 440 / kRate));
      block[2 * i] = block[2 * i + 1] = v;
    }
    audio.push(block.data(), kBlock);
    if (!settled && static_cast<double>(n) * 0.02 > latency / 1000.0 + 1) {  // the ring has filled
      settled = true;
      silent_at_start = audio.underruns();
    }
    std::this_thread::sleep_until(start +
                                  std::chrono::duration_cast<clock::duration>(period * static_cast<double>(n + 1)));
  }
  std::printf(
      "drift=%+.2f%% control=%s seconds=%.0f dropped=%llu silent_blocks=%llu queued=%zu target=%zu ratio=%.5f\n", drift,
      control ? "on" : "off", seconds, static_cast<unsigned long long>(audio.frames_dropped()),
      static_cast<unsigned long long>(audio.underruns() - silent_at_start), audio.queued(), audio.target(),
      audio.ratio());
  return 0;
}
