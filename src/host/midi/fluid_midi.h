#pragma once
// The built-in General MIDI synthesiser: FluidSynth with Debian's GM sound font, for a
// machine with no MIDI output port. Its samples are mixed into the sound output. The sound
// font (some 150 MB in memory) loads at the first note, on a thread of its own: what the
// stream brings meanwhile waits and follows once the font is in. While no voice sounds
// (and the reverb has died away) the mix does nothing.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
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

  // Starts the synthesiser, which loads `sound_font` at the first note; false when the
  // synthesiser or the font's file fails.
  bool open(const std::string& sound_font, uint32_t rate = 44100);
  void close();
  bool is_open() const { return synth_ != nullptr; }
  // Waits until a sound font that is loading has loaded; true when one is in.
  bool wait_for_sound_font();

  // The MIDI byte stream (emulation thread).
  void send(const uint8_t* bytes, size_t n);
  // Adds `frames` interleaved stereo frames at `rate` to `out`, saturating (audio thread).
  void mix(int16_t* out, size_t frames, uint32_t rate);

 private:
  void message(const uint8_t* bytes, size_t n) override;
  void sysex(const uint8_t* bytes, size_t n) override;
  void realtime(uint8_t byte) override;
  void play_message(const uint8_t* bytes, size_t n);
  void play_sysex(const uint8_t* bytes, size_t n);
  void play_realtime(uint8_t byte);
  // Whether an event waits for the sound font, starting its load at the first note.
  bool held_back(bool note_on);
  void load_sound_font();  // the loading thread

  enum class Font : uint8_t { kNone, kLoading, kLoaded, kFailed };
  // An event of the stream that came while the sound font was loading.
  struct Held {
    char kind;  // 'm' message, 'x' system exclusive, 'r' real time
    std::vector<uint8_t> bytes;
  };

  // The synthesiser's life, its rate, the font's state and the events held back, against
  // the audio thread and the loading thread.
  std::mutex lock_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  uint32_t rate_ = 0;
  std::string font_path_;
  Font font_ = Font::kNone;
  std::vector<Held> held_;
  std::thread loader_;
  uint64_t quiet_frames_ = 0;  // mixed since the last voice ended
  MidiStreamParser parser_;
  std::vector<float> left_, right_;
};

}  // namespace koru
