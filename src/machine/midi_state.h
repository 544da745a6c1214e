#pragma once
// The MIDI board's record.

#include <cstdint>

namespace koru {

inline constexpr uint32_t kMidiCollectSize = 256;

// How transmitted bytes are gathered into whole messages before they go to the host.
struct MidiCollector {
  uint8_t bytes[kMidiCollectSize];
  uint32_t collected;
  int32_t expected;  // data bytes still awaited for the open message
  uint8_t running;   // status byte in force for running status (0: none)
  uint8_t sysex;     // 1 inside a system-exclusive message
};

struct MidiBoard {
  uint32_t register_group;  // current group x 16
  uint8_t midi_reg[256];
  int32_t output_state;  // 0 host output not open, 1 open, -1 failed (no further attempts)
  uint8_t tx_byte;
  uint8_t midi_enabled;  // the MIDI option, while the host has an output
  MidiCollector out;
};

}  // namespace koru
