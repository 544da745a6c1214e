// A note from the MIDI board heard in the sound output through the built-in synthesiser.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/midi/fluid_midi.h"
#include "host/midi/host_midi.h"
#include "io/io_midi.h"
#include "support/sound_fixture.h"

namespace koru::test {
namespace {

using MidiMixTest = SoundTest;

double rms(const std::vector<int16_t>& s, size_t from) {
  double sum = 0;
  for (size_t i = from; i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
  return s.size() > from ? std::sqrt(sum / static_cast<double>(s.size() - from)) : 0.0;
}

// With no sequencer port, a note sent through the board sounds in the sound output.
TEST_F(MidiMixTest, BoardNoteReachesTheSoundOutputThroughTheBuiltInSynthesiser) {
  if (FluidMidi::find_sound_font().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  HostMidi midi([] { return std::string("no such port 99:9"); });
  host.midi = &midi;
  machine.options.midi = 1;
  midi_check_devices();
  run_seconds(0.05);
  EXPECT_EQ(rms(host.audio, 0), 0.0);  // FM and MIDI both silent
  size_t before = host.audio.size();
  bus_write8(0xEAFA03, 5);
  for (uint8_t b : {0x90, 0x45, 0x7F}) bus_write8(0xEAFA0D, b);
  ASSERT_TRUE(midi.synthesising());
  run_seconds(0.01);           // the bytes leave the board
  midi.wait_for_sound_font();  // loading at the first note
  run_seconds(0.1);
  EXPECT_GT(host.audio.size(), before + 2 * 4000);
  EXPECT_GT(rms(host.audio, before), 300.0);
  midi_close();
  host.midi = nullptr;  // the port ends with this test
}

}  // namespace
}  // namespace koru::test
