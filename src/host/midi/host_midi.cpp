// The host MIDI output: the ALSA sequencer ports through RtMidi, choosing MIDIPORT's port,
// the fallback to FluidSynth.

#include "host/midi/host_midi.h"

#include <alsa/asoundlib.h>
#include <rtmidi/RtMidi.h>

#include <cstdio>

namespace koru {
namespace {

bool is_through(const std::string& name) { return name.find("Midi Through") != std::string::npos; }

// The sequencer is opened for each look at its ports; a host without one (no
// /dev/snd/seq) has no ports, found before RtMidi would print its own complaint.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

std::unique_ptr<RtMidiOut> new_output() {
  // A host without a sequencer is normal here (no synthesiser attached): alsa-lib's own
  // complaint about it stays off the terminal.
  snd_lib_error_set_handler(quiet_alsa);
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0) return nullptr;
  snd_seq_close(seq);
  try {
    auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "KORU");
    return out;
  } catch (const RtMidiError&) {
    return nullptr;
  }
}

}  // namespace

HostMidi::HostMidi(std::function<std::string()> port_setting) : port_setting_(std::move(port_setting)) {}

HostMidi::~HostMidi() { close(); }

std::vector<std::string> HostMidi::output_ports() {
  std::vector<std::string> names;
  std::unique_ptr<RtMidiOut> out = new_output();
  if (!out) return names;
  try {
    unsigned n = out->getPortCount();
    for (unsigned i = 0; i < n; ++i) names.push_back(out->getPortName(i));
  } catch (const RtMidiError&) {
  }
  return names;
}

int HostMidi::choose_port(const std::vector<std::string>& ports, std::string_view setting) {
  if (setting == kBuiltIn) return -1;
  if (setting.empty()) {
    for (size_t i = 0; i < ports.size(); ++i) {
      if (!is_through(ports[i])) return static_cast<int>(i);
    }
    return -1;
  }
  for (size_t i = 0; i < ports.size(); ++i) {
    if (ports[i] == setting) return static_cast<int>(i);
  }
  std::string numbers(1, ' ');
  numbers.append(setting);
  for (size_t i = 0; i < ports.size(); ++i) {
    const std::string& p = ports[i];
    if (p.size() > numbers.size() && p.compare(p.size() - numbers.size(), numbers.size(), numbers) == 0) {
      return static_cast<int>(i);
    }
  }
  for (size_t i = 0; i < ports.size(); ++i) {
    if (ports[i].rfind(setting, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

uint32_t HostMidi::output_count() {
  uint32_t n = 0;
  for (const std::string& p : output_ports()) n += is_through(p) ? 0 : 1;
  if (!FluidMidi::find_sound_font().empty()) ++n;  // the built-in synthesiser
  return n;
}

bool HostMidi::open() {
  close();
  failed_ = false;
  std::vector<std::string> ports = output_ports();
  int i = choose_port(ports, port_setting_ ? port_setting_() : std::string());
  if (i >= 0) {
    std::unique_ptr<RtMidiOut> out = new_output();
    if (out) {
      out->setErrorCallback(
          [](RtMidiError::Type type, const std::string& text, void* self) {
            // Warnings about a message RtMidi found incomplete change nothing (the rest of
            // a running-status message follows); errors, and a message the sequencer did
            // not take (which RtMidi reports as a warning), end the output.
            bool warning = type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING;
            if (!warning || text.find("error sending") != std::string::npos) {
              static_cast<HostMidi*>(self)->failed_ = true;
            }
          },
          this);
      try {
        out->openPort(static_cast<unsigned>(i), "KORU MIDI out");
        if (!failed_) {
          out_ = std::move(out);
          name_ = ports[i];
          return true;
        }
      } catch (const RtMidiError&) {
      }
    }
  }
  std::string font = FluidMidi::find_sound_font();
  if (font.empty() || !fluid_.open(font)) return false;
  name_ = "FluidSynth ";
  name_.append(font);
  return true;
}

bool HostMidi::send(const uint8_t* bytes, size_t n) {
  if (fluid_.is_open()) {
    fluid_.send(bytes, n);
    return true;
  }
  if (!out_) return false;
  return send_port(bytes, n);
}

bool HostMidi::send_port(const uint8_t* bytes, size_t n) {
  try {
    // The sequencer takes a system-exclusive message whole.
    sysex_.piece(bytes, n, [this](const uint8_t* b, size_t len) { out_->sendMessage(b, len); });
  } catch (const RtMidiError&) {
    failed_ = true;
  }
  return !failed_;
}

void HostMidi::close() {
  if (out_) {
    try {
      out_->closePort();
    } catch (const RtMidiError&) {
    }
    out_.reset();
  }
  sysex_.clear();
  fluid_.close();
}

void HostMidi::mix_audio(int16_t* out, size_t frames, uint32_t rate) { fluid_.mix(out, frames, rate); }

}  // namespace koru
