#pragma once
// The host's MIDI output: an ALSA sequencer port through RtMidi, chosen by the MIDIPORT
// setting (default: the first output that is not a "Midi Through" port); when there is no
// such port, the built-in FluidSynth plays the stream and its samples join the sound
// output.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/midi/fluid_midi.h"
#include "platform/device_host.h"

class RtMidiOut;

namespace koru {

class HostMidi : public MidiPort {
 public:
  // `port_setting` gives the MIDIPORT value at the moment the output opens.
  explicit HostMidi(std::function<std::string()> port_setting);
  ~HostMidi() override;

  // The MIDIPORT value that sends to the built-in synthesiser whatever ports there are.
  static constexpr std::string_view kBuiltIn = "(built-in)";

  // The sequencer's output ports, by RtMidi's names ("client:port name client:port").
  static std::vector<std::string> output_ports();
  // Index of the port the setting names, or of the first that is not "Midi Through" when
  // the setting is empty; -1 when none fits, and for kBuiltIn. A setting names a port by its
  // full name, by its "client:port" numbers, or by the start of its name.
  static int choose_port(const std::vector<std::string>& ports, std::string_view setting);

  uint32_t output_count() override;
  bool open() override;
  bool send(const uint8_t* bytes, size_t n) override;
  void close() override;
  void mix_audio(int16_t* out, size_t frames, uint32_t rate) override;
  const char* name() override { return name_.c_str(); }

  // True while the stream goes to the built-in synthesiser.
  bool synthesising() const { return fluid_.is_open(); }
  // Waits for the built-in synthesiser's sound font, when it is loading (at the first note).
  void wait_for_sound_font() { fluid_.wait_for_sound_font(); }

 private:
  bool send_port(const uint8_t* bytes, size_t n);

  std::function<std::string()> port_setting_;
  std::unique_ptr<RtMidiOut> out_;
  FluidMidi fluid_;
  std::string name_ = "MIDI";
  SysexJoiner sysex_;    // a system-exclusive message still coming in pieces
  bool failed_ = false;  // set by RtMidi's error callback
};

}  // namespace koru
