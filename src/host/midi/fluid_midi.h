#pragma once
// The built-in General MIDI synthesiser: FluidSynth with Debian's GM sound font, for a
// machine with no MIDI output port. Its samples are mixed into the sound output.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/midi/midi_stream.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace koru {

class FluidMidi : private MidiStreamParser::Sink {
 public:
  // Sound fonts tried in order.
  static const std::vector<std::string>& sound_font_paths();
  // The first sound font that exists, or "".
  static std::string find_sound_font();

  FluidMidi() = default;
  ~FluidMidi();
  FluidMidi(const FluidMidi&) = delete;
  FluidMidi& operator=(const FluidMidi&) = delete;

  // Loads the synthesiser and the sound font; false when either fails.
  bool open(const std::string& sound_font, uint32_t rate = 44100);
  void close();
  bool is_open() const { return synth_ != nullptr; }

  // The MIDI byte stream (emulation thread).
  void send(const uint8_t* bytes, size_t n);
  // Adds `frames` interleaved stereo frames at `rate` to `out`, saturating (audio thread).
  void mix(int16_t* out, size_t frames, uint32_t rate);

 private:
  void message(const uint8_t* bytes, size_t n) override;
  void sysex(const uint8_t* bytes, size_t n) override;
  void realtime(uint8_t byte) override;

  std::mutex lock_;  // the synthesiser's life and its rate, against the audio thread
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  uint32_t rate_ = 0;
  MidiStreamParser parser_;
  std::vector<float> left_, right_;
};

}  // namespace koru
