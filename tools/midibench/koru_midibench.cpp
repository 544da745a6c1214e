// koru-midibench [--frames N]: what the built-in General MIDI synthesiser costs the host.
// Opening it (as a music driver opening the MIDI board does), its first note, and its mix
// per emulated frame (1136 / 62500 s, 801 samples at 44.1 kHz) while no note sounds, while
// one does and after the note has died away: host time and resident memory for each.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/midi/fluid_midi.h"
#include "host/midi/host_midi.h"

namespace {

using namespace koru;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 1136.0 / 62500.0 * 1000.0;
constexpr size_t kFrameSamples = 801;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The process's resident memory in MB.
double resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

// Host time per frame of `frames` frames' mixes.
double mix_ms(HostMidi& midi, int frames) {
  std::vector<int16_t> out(2 * kFrameSamples);
  auto t = Clock::now();
  for (int i = 0; i < frames; ++i) {
    std::memset(out.data(), 0, out.size() * sizeof out[0]);
    midi.mix_audio(out.data(), kFrameSamples, 44100);
  }
  return ms_since(t) / frames;
}

void print_mix(const char* what, double ms) {
  std::printf("mix, %-22s %8.4f ms per frame (%5.2f%% of a frame)\n", what, ms, ms / kFrameMs * 100);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 500;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::atoi(argv[++i]);
  }
  if (FluidMidi::find_sound_font().empty()) {
    std::fprintf(stderr, "no General MIDI sound font installed\n");
    return 77;
  }
  const double base = resident_mb();
  HostMidi midi([] { return std::string(HostMidi::kBuiltIn); });
  auto t = Clock::now();
  if (!midi.open()) {
    std::fprintf(stderr, "the built-in synthesiser does not open\n");
    return 1;
  }
  std::printf("open:       %8.1f ms, resident +%6.1f MB (%s)\n", ms_since(t), resident_mb() - base, midi.name());
  print_mix("before any note:", mix_ms(midi, frames));

  const uint8_t setup[] = {0xB0, 0x07, 0x64, 0xC0, 0x00};
  midi.send(setup, sizeof setup);
  const uint8_t note_on[] = {0x90, 0x45, 0x7F};
  t = Clock::now();
  midi.send(note_on, sizeof note_on);
  midi.wait_for_sound_font();
  std::vector<int16_t> out(2 * kFrameSamples, 0);
  midi.mix_audio(out.data(), kFrameSamples, 44100);  // the first frame with the note
  std::printf("first note: %8.1f ms to its first frame, resident +%6.1f MB\n", ms_since(t), resident_mb() - base);
  print_mix("one note sounding:", mix_ms(midi, frames));
  const uint8_t note_off[] = {0x80, 0x45, 0x00};
  midi.send(note_off, sizeof note_off);
  mix_ms(midi, 600);  // about 11 s: the release and the reverb die away
  print_mix("after the note:", mix_ms(midi, frames));
  midi.close();
  return 0;
}
