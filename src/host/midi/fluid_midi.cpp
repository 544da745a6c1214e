// The built-in FluidSynth: finding the General MIDI sound font, loading it at the first
// note, sending it the stream's events, mixing its samples.

#include "host/midi/fluid_midi.h"

#include <fluidsynth.h>
#include <unistd.h>

namespace koru {

// Plays a MIDI byte stream on a FluidSynth instance and adds the sound to samples already in the
// caller's buffer. send() gives the bytes and this object to the stream parser, and message(),
// sysex() and realtime() turn the parsed events into synthesiser calls. Until open() has
// succeeded, send() and mix() do nothing. One mutex guards the synthesiser in open(), close(),
// send() and mix(), so events and mixing may come from different threads.
const std::vector<std::string>& FluidMidi::sound_font_paths() {
  static const std::vector<std::string> paths = {"/usr/share/sounds/sf2/default-GM.sf2",
                                                 "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
  return paths;
}

std::string FluidMidi::find_sound_font() {
  for (const std::string& p : sound_font_paths()) {
    if (access(p.c_str(), R_OK) == 0) return p;
  }
  return "";
}

FluidMidi::~FluidMidi() { close(); }

bool FluidMidi::open(const std::string& sound_font, uint32_t rate) {
  close();
  if (access(sound_font.c_str(), R_OK) != 0) return false;
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);  // no chatter on the terminal
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  fluid_settings_t* s = new_fluid_settings();
  if (!s) return false;
  fluid_settings_setnum(s, "synth.sample-rate", rate);
  fluid_settings_setint(s, "synth.threadsafe-api", 1);
  fluid_synth_t* synth = new_fluid_synth(s);
  if (!synth) {
    delete_fluid_settings(s);
    return false;
  }
  std::lock_guard<std::mutex> g(lock_);
  settings_ = s;
  synth_ = synth;
  rate_ = rate;
  font_path_ = sound_font;
  font_ = Font::kNone;
  held_.clear();
  quiet_frames_ = 0;
  parser_ = MidiStreamParser();
  return true;
}

void FluidMidi::close() {
  // The loading thread finishes first: it takes the lock once the font is in.
  if (loader_.joinable()) loader_.join();
  std::lock_guard<std::mutex> g(lock_);
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
  synth_ = nullptr;
  settings_ = nullptr;
  font_ = Font::kNone;
  held_.clear();
}

bool FluidMidi::wait_for_sound_font() {
  if (loader_.joinable()) loader_.join();
  std::lock_guard<std::mutex> g(lock_);
  return font_ == Font::kLoaded;
}

void FluidMidi::send(const uint8_t* bytes, size_t n) {
  std::lock_guard<std::mutex> g(lock_);
  if (synth_) parser_.feed(bytes, n, *this);
}

bool FluidMidi::held_back(bool note_on) {
  if (font_ == Font::kNone && note_on) {
    // No thread is left from before: open and close join it.
    font_ = Font::kLoading;
    loader_ = std::thread([this] { load_sound_font(); });
  }
  return font_ == Font::kLoading;
}

void FluidMidi::load_sound_font() {
  // The synthesiser is left alone meanwhile: the events wait, the mix skips it.
  const bool loaded = fluid_synth_sfload(synth_, font_path_.c_str(), 1) != FLUID_FAILED;
  std::lock_guard<std::mutex> g(lock_);
  font_ = loaded ? Font::kLoaded : Font::kFailed;
  for (const Held& h : held_) {
    if (h.kind == 'm') {
      play_message(h.bytes.data(), h.bytes.size());
    } else if (h.kind == 'x') {
      play_sysex(h.bytes.data(), h.bytes.size());
    } else {
      play_realtime(h.bytes[0]);
    }
  }
  held_.clear();
}

void FluidMidi::message(const uint8_t* m, size_t n) {
  if (held_back((m[0] & 0xF0) == 0x90 && n > 2 && m[2] != 0)) {
    held_.push_back({'m', std::vector<uint8_t>(m, m + n)});
    return;
  }
  play_message(m, n);
}

void FluidMidi::sysex(const uint8_t* bytes, size_t n) {
  if (held_back(false)) {
    held_.push_back({'x', std::vector<uint8_t>(bytes, bytes + n)});
    return;
  }
  play_sysex(bytes, n);
}

void FluidMidi::realtime(uint8_t byte) {
  if (held_back(false)) {
    held_.push_back({'r', {byte}});
    return;
  }
  play_realtime(byte);
}

void FluidMidi::play_message(const uint8_t* m, size_t n) {
  int chan = m[0] & 0x0F;
  int a = n > 1 ? m[1] : 0;
  int b = n > 2 ? m[2] : 0;
  switch (m[0] & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth_, chan, a); break;
    case 0x90: fluid_synth_noteon(synth_, chan, a, b); break;  // velocity 0 is a note off
    case 0xA0: fluid_synth_key_pressure(synth_, chan, a, b); break;
    case 0xB0: fluid_synth_cc(synth_, chan, a, b); break;
    case 0xC0: fluid_synth_program_change(synth_, chan, a); break;
    case 0xD0: fluid_synth_channel_pressure(synth_, chan, a); break;
    case 0xE0: fluid_synth_pitch_bend(synth_, chan, a | b << 7); break;
    default: break;  // system common messages mean nothing to the synthesiser
  }
}

void FluidMidi::play_sysex(const uint8_t* bytes, size_t n) {
  // FluidSynth takes the message without its F0 and F7 (GM on, GS and XG resets, tuning).
  if (n < 2) return;
  size_t len = n - 1;
  if (bytes[n - 1] == 0xF7) --len;
  fluid_synth_sysex(synth_, reinterpret_cast<const char*>(bytes + 1), static_cast<int>(len), nullptr, nullptr, nullptr,
                    0);
}

void FluidMidi::play_realtime(uint8_t byte) {
  if (byte == 0xFF) fluid_synth_system_reset(synth_);  // active sensing and clocks: nothing
}

void FluidMidi::mix(int16_t* out, size_t frames, uint32_t rate) {
  std::lock_guard<std::mutex> g(lock_);
  if (!synth_ || font_ != Font::kLoaded || frames == 0 || rate == 0) return;
  // Two seconds after the last voice has ended the reverb has died away: from then on
  // until the next note the synthesiser would mix silence.
  if (fluid_synth_get_active_voice_count(synth_) > 0) {
    quiet_frames_ = 0;
  } else if (quiet_frames_ >= 2 * uint64_t{rate}) {
    return;
  } else {
    quiet_frames_ += frames;
  }
  if (rate != rate_) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(synth_, static_cast<float>(rate));
#pragma GCC diagnostic pop
    rate_ = rate;
  }
  left_.assign(frames, 0.0f);
  right_.assign(frames, 0.0f);
  fluid_synth_write_float(synth_, static_cast<int>(frames), left_.data(), 0, 1, right_.data(), 0, 1);
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      float v = (c == 0 ? left_[i] : right_[i]) * 32767.0f + out[2 * i + c];
      out[2 * i + c] = static_cast<int16_t>(v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : v);
    }
  }
}

}  // namespace koru
