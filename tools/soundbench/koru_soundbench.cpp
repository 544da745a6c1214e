// koru-soundbench [--seconds N] [--wav FILE]: how many seconds of sound the built-in sound
// library synthesises per second of host time, with all eight FM channels playing (every
// connection, feedback, the LFO on, notes changing every 100 ms) and the eight PCM8 voices
// playing ADPCM at 15.6 kHz. The machine runs no instructions: emulated time is moved on
// directly, as the CPU would move it, so the figure is the sound's own cost. --wav writes
// the output, to be listened to.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/wiring.h"
#include "cpu/em_trap.h"
#include "cpu/memory.h"
#include "host/headless/headless_host.h"
#include "io/io_area.h"
#include "machine/io_clock.h"
#include "machine/machine_state.h"
#include "machine/options.h"
#include "sound/io_fm.h"
#include "sound/x68sound.h"

namespace {

using namespace koru;

void opm(uint32_t r, uint32_t v) {
  opm_write8(0xE90001, r);
  opm_write8(0xE90003, v);
}

// Eight voices, one per connection, each with its own envelope and a little feedback.
void set_up_voices() {
  opm(0x18, 0xC8);  // LFO about 7 Hz
  opm(0x19, 0x10);  // AMD
  opm(0x19, 0x88);  // PMD
  opm(0x1B, 0x02);  // triangle
  for (uint32_t c = 0; c < 8; ++c) {
    opm(0x20 + c, 0xC0 | (c & 3) << 3 | c);
    opm(0x38 + c, 0x21);  // PMS 2, AMS 1
    for (uint32_t s = 0; s < 32; s += 8) {
      bool carrier = s == 24 || (c >= 4 && s == 16) || (c >= 5 && s == 8) || c == 7;
      opm(0x40 + s + c, 1 + (s >> 3) + (c & 1));
      opm(0x60 + s + c, carrier ? 0x24 : 0x28);
      opm(0x80 + s + c, 0x1C);
      opm(0xA0 + s + c, 0x85);
      opm(0xC0 + s + c, 0x03);
      opm(0xE0 + s + c, 0x26);
    }
  }
}

void key_notes(int step) {
  static constexpr uint8_t kScale[8] = {0x3A, 0x3E, 0x41, 0x44, 0x4A, 0x4D, 0x51, 0x54};
  for (uint32_t c = 0; c < 8; ++c) {
    opm(0x08, c);
    opm(0x28 + c, kScale[(c + static_cast<uint32_t>(step)) & 7]);
    opm(0x30 + c, static_cast<uint32_t>(step * 4) & 0xFC);
    opm(0x08, 0x78 | c);
  }
}

// A sample of pseudo-random ADPCM nibbles for each voice, long enough to play throughout.
void start_pcm8(uint32_t bytes) {
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < bytes; ++i) {
    seed = seed * 1103515245u + 12345u;
    machine.ram[0x10000 + i] = static_cast<uint8_t>((seed >> 24) & 0x33);
  }
  for (uint32_t c = 0; c < kPcm8Voices; ++c) {
    x68sound_pcm8_out(c, 0x10000 + c * 16, 0x020403, bytes - 256);
  }
}

void run_cycles(uint64_t cycles) {
  EventQueue& q = machine.queue;
  while (cycles > 0) {
    uint64_t step = std::min<uint64_t>(cycles, q.run_budget);
    q.cycles_executed = static_cast<uint32_t>(step);
    cycles -= step;
    if (step == q.run_budget) expire();
    schedule(-1, 0);
  }
  x68sound_sync();
}

class BenchHost : public HeadlessHost {
 public:
  uint64_t frames = 0;
  void audio_frames(const int16_t* f, size_t count, uint32_t rate) override {
    frames += count;
    HeadlessHost::audio_frames(f, count, rate);
  }
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  std::string wav;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--wav") && i + 1 < argc) {
      wav = argv[++i];
    } else {
      std::fprintf(stderr, "usage: koru-soundbench [--seconds N] [--wav FILE]\n");
      return 2;
    }
  }
  BenchHost host;
  set_host(&host);
  install_machine_wiring();  // the devices' slots and pages, as at program load
  construct_machine();
  set_default_options(machine.options, false);
  machine.ram = address_space_image();
  clear_address_space();
  machine.ram_size = 0x400000;
  install_io_map();
  if (!wav.empty() && !host.capture_audio(wav)) {
    std::fprintf(stderr, "koru-soundbench: cannot write %s\n", wav.c_str());
    return 1;
  }
  select_fm_backend(4);
  set_up_voices();
  const uint32_t samples_per_second = 62500;
  start_pcm8(static_cast<uint32_t>(seconds * 15625 / 2) + 4096);

  const uint64_t cycles_per_step = machine.queue.cycle_base * 11 / 2;  // 100 ms: 5.5 frames
  const int steps = static_cast<int>(seconds * 10);
  auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < steps; ++s) {
    key_notes(s);
    run_cycles(cycles_per_step);
  }
  double host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double sound_s = static_cast<double>(machine.sound.rendered) / samples_per_second;
  select_fm_backend(0);
  host.finish_audio_capture();
  std::printf("sound_seconds=%.2f host_seconds=%.3f realtime=%.1fx output_frames=%llu\n", sound_s, host_s,
              sound_s / host_s, static_cast<unsigned long long>(host.frames));
  return 0;
}
