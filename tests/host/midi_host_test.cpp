// The host MIDI output: the stream parser, the port choice, the built-in synthesiser.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/midi/fluid_midi.h"
#include "host/midi/host_midi.h"
#include "host/midi/midi_stream.h"

namespace koru::test {
namespace {

// Records what the parser makes of a stream, one text line per event.
class EventLog : public MidiStreamParser::Sink {
 public:
  // One entry per callback, in call order, so comparing the whole list checks the order of events
  // as well as their bytes.
  std::vector<std::string> events;
  void message(const uint8_t* b, size_t n) override { events.push_back(hex('m', b, n)); }
  void sysex(const uint8_t* b, size_t n) override { events.push_back(hex('x', b, n)); }
  void realtime(uint8_t b) override { events.push_back(hex('r', &b, 1)); }

 private:
  // Writes the kind letter, then a space and two upper-case hex digits per byte: kind m with 90 3C
  // 7F gives "m 90 3C 7F".
  static std::string hex(char kind, const uint8_t* b, size_t n) {
    std::string s(1, kind);
    // Room for a space, two digits and the terminator; a uint8_t never prints wider than two hex
    // digits.
    char t[4];
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(t, sizeof t, " %02X", b[i]);
      s += t;
    }
    return s;
  }
};

TEST(MidiStreamTest, RunningStatusSystemExclusiveAndRealTimeBytes) {
  MidiStreamParser parser;
  EventLog log;
  // The 3E opens a second note under running status, and FE falls between its two data bytes, so
  // it is reported before the note is complete. C1 takes a single data byte, so 05 and 06 make a
  // message each. The piece ends with a system-exclusive message still open at F0 41.
  const std::vector<uint8_t> first = {0x90, 0x3C, 0x7F, 0x3E, 0xFE, 0x7F, 0xC1, 0x05, 0x06, 0xF0, 0x41};
  // F8 comes out at once while the open message goes on collecting, up to F7. The later F0 01 has
  // no F7: the status byte 80 ends it, and it is handed over as it stands before the note-off.
  const std::vector<uint8_t> second = {0x10, 0xF8, 0x42, 0xF7, 0x40, 0xB0, 0x07, 0x64, 0xF0, 0x01, 0x80, 0x3C, 0x00};
  parser.feed(first.data(), first.size(), log);
  parser.feed(second.data(), second.size(), log);  // a system-exclusive message across two pieces
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"m 90 3C 7F", "r FE", "m 90 3E 7F", "m C1 05", "m C1 06", "r F8",
                                      "x F0 41 10 42 F7",  // ends running status: the 40 after it means nothing
                                      "m B0 07 64", "x F0 01", "m 80 3C 00"}));
}

TEST(MidiStreamTest, SysexJoinerHandsOverWholeMessages) {
  SysexJoiner joiner;
  std::vector<std::vector<uint8_t>> out;
  // Copies the bytes at each call, so the check does not depend on how long the joiner keeps its
  // buffer.
  auto take = [&](const uint8_t* b, size_t n) { out.emplace_back(b, b + n); };
  auto feed = [&](std::vector<uint8_t> piece) { joiner.piece(piece.data(), piece.size(), take); };
  feed({0xF0, 0x43, 0x10});
  feed({0xFE});  // real-time bytes are not held back
  feed({0x4C, 0x00});
  // The F0 piece and its continuation are both held by now, so only the real-time byte has come
  // out.
  EXPECT_EQ(out, (std::vector<std::vector<uint8_t>>{{0xFE}}));
  // F7 completes the message: the three held pieces come out as a single one of nine bytes,
  // without the FE that passed between them.
  feed({0x00, 0x7E, 0x00, 0xF7});
  feed({0x90, 0x3C, 0x40});
  feed({0xF0, 0x7E, 0x7F});  // cut short by the next message
  feed({0x3E, 0x40});        // data bytes go on with it: still inside
  // A new status byte is what ends the unterminated message. It is handed over first, with no F7
  // added, and the controller message follows as its own entry.
  feed({0xB0, 0x07, 0x64});
  EXPECT_EQ(out, (std::vector<std::vector<uint8_t>>{{0xFE},
                                                    {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},
                                                    {0x90, 0x3C, 0x40},
                                                    {0xF0, 0x7E, 0x7F, 0x3E, 0x40},
                                                    {0xB0, 0x07, 0x64}}));
}

TEST(HostMidiTest, PortChoice) {
  const std::vector<std::string> ports = {"Midi Through:Midi Through Port-0 14:0",
                                          "FLUID Synth (42):Synth input port (42:0) 128:0",
                                          "USB MIDI:USB MIDI MIDI 1 20:0"};
  // An empty setting takes the first port other than Midi Through, here index 1. Otherwise a full
  // name or a part of one will do: "20:0" is found only in the USB port. Midi Through can still be
  // named outright, as "14:0" does. With no match the result is -1.
  struct Case {
    const char* setting;
    int index;
  } cases[] = {{"", 1},          {"USB MIDI:USB MIDI MIDI 1 20:0", 2},
               {"20:0", 2},      {"14:0", 0},
               {"FLUID", 1},     {"128:1", -1},
               {"Timidity", -1}, {"(built-in)", -1}};
  for (const Case& c : cases) EXPECT_EQ(HostMidi::choose_port(ports, c.setting), c.index) << c.setting;
  // Midi Through is not taken automatically even when it is the only port.
  EXPECT_EQ(HostMidi::choose_port({"Midi Through:Midi Through Port-0 14:0"}, ""), -1);
  EXPECT_EQ(HostMidi::choose_port({}, ""), -1);
}

double rms(const std::vector<int16_t>& s) {
  double sum = 0;
  // Summed as double: a squared sample reaches 2^30, so a few of them would overflow a 32-bit
  // integer.
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// The synthesiser opens at once; the sound font loads at the first note, which sounds as
// soon as it is in.
TEST(FluidMidiTest, NoteOnSounds) {
  std::string font = FluidMidi::find_sound_font();
  if (font.empty()) GTEST_SKIP() << "no General MIDI sound font installed (scripts/setup installs fluid-soundfont-gm)";
  FluidMidi synth;
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(synth.open(font, 48000));
  auto ms = [&started] {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  };
  std::printf("synthesiser opened in %lld ms\n", ms());
  std::vector<int16_t> quiet(2 * 4800, 0);
  synth.mix(quiet.data(), 4800, 48000);
  EXPECT_EQ(rms(quiet), 0.0);

  const uint8_t note_on[] = {0xC0, 0x00, 0x90, 0x45, 0x7F};
  started = std::chrono::steady_clock::now();
  synth.send(note_on, sizeof note_on);
  ASSERT_TRUE(synth.wait_for_sound_font());
  std::printf("sound font loaded in %lld ms\n", ms());
  std::vector<int16_t> note(2 * 4800, 0);
  synth.mix(note.data(), 4800, 48000);
  EXPECT_GT(rms(note), 300.0);

  // The samples are added to what the buffer holds, saturating.
  std::vector<int16_t> loud(2 * 4800, 32000);
  synth.mix(loud.data(), 4800, 44100);
  for (int16_t v : loud) ASSERT_GE(v, 0);
}

// What the stream brings before the first note (channel 0's volume to 0) and while the
// font loads (a note on channel 1) reaches the synthesiser in order once the font is in.
// Long after the last note ends, when the mix no longer runs the synthesiser, a new note
// sounds in the first mix after it.
TEST(FluidMidiTest, EventsBeforeAndDuringTheLoadAndAfterASilence) {
  std::string font = FluidMidi::find_sound_font();
  if (font.empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  FluidMidi synth;
  ASSERT_TRUE(synth.open(font, 44100));
  auto mix = [&synth](size_t frames) {
    std::vector<int16_t> out(2 * frames, 0);
    for (size_t at = 0; at < frames; at += 1024)
      synth.mix(out.data() + 2 * at, std::min<size_t>(1024, frames - at), 44100);
    return out;
  };
  const uint8_t stream[] = {0xB0, 0x07, 0x00, 0x90, 0x45, 0x7F, 0x91, 0x48, 0x7F};
  synth.send(stream, sizeof stream);
  ASSERT_TRUE(synth.wait_for_sound_font());
  EXPECT_GT(rms(mix(4410)), 300.0) << "channel 1's note";
  const uint8_t off[] = {0x81, 0x48, 0x00};
  synth.send(off, sizeof off);
  mix(4 * 44100);
  EXPECT_EQ(rms(mix(44100)), 0.0) << "channel 0's note sounds on at volume 0";

  const uint8_t again[] = {0x92, 0x45, 0x7F};
  synth.send(again, sizeof again);
  EXPECT_GT(rms(mix(4410)), 300.0);
}

TEST(HostMidiTest, WithoutASequencerPortTheBuiltInSynthesiserPlays) {
  if (FluidMidi::find_sound_font().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  HostMidi midi([] { return std::string("no such port 99:9"); });
  EXPECT_GE(midi.output_count(), 1u);
  ASSERT_TRUE(midi.open());
  EXPECT_TRUE(midi.synthesising());
  const uint8_t note_on[] = {0x90, 0x40, 0x7F};
  EXPECT_TRUE(midi.send(note_on, sizeof note_on));
  midi.wait_for_sound_font();
  std::vector<int16_t> out(2 * 2048, 0);
  midi.mix_audio(out.data(), 2048, 44100);
  EXPECT_GT(rms(out), 100.0);
  midi.close();
  EXPECT_FALSE(midi.synthesising());
}

}  // namespace
}  // namespace koru::test
