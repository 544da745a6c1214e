#pragma once
// The MIDI board at 0xEAFA00-0xEAFA0F: a 16-byte window onto the register groups of its
// YM3802 controller. 0xEAFA01-07 reach the same registers in every group; 0xEAFA09-0F
// reach the registers of the group selected through 0xEAFA03. Transmitted bytes go to the
// host's MIDI output (MidiPort); the board's timer raises interrupt level 4 through event
// slot 20. While the MIDI option is off, or the host has no MIDI output, the board is
// absent: its window answers bus errors.

#include <cstddef>
#include <cstdint>
#include "machine/midi_state.h"

namespace koru {

// Register indexes with a meaning here (index = offset, plus the group x 16 for 8-15).
enum MidiRegister : uint32_t {
  kMidiGroupSelect = 0x03,
  kMidiTimerEnable = 0x0B,   // group 0: bits 7 and 1 let the timer run
  kMidiTimerControl = 0x0D,  // group 0: a write starts timer A (bit 7) or B (bit 1)
  kMidiTxStatus = 0x59,      // group 5: reads always show the transmitter ready (0xC0)
  kMidiTxData = 0x5D,        // group 5: a write transmits the byte
  kMidiTimerALow = 0x89,     // group 8: timer A period, low byte and high six bits
  kMidiTimerAHigh = 0x8B,
  kMidiTimerBLow = 0x8D,  // group 8: timer B period
  kMidiTimerBHigh = 0x8F,
};

// Before a transmitted byte goes out: the sound output catches up to this moment (the
// built-in sound library installs its sync), so that the built-in synthesiser's notes
// start at their own sample in the mix.
void set_midi_output_sync(void (*sync)());

// Machine start-up: group 0, every register 0.
void midi_clear();
// Machine shutdown: closes the host output.
void midi_close();
// After the MIDI board's record was loaded from a saved state: the host output opened or
// closed as the record's output_state says, which is what the board's next bytes find
// (an output opened here starts afresh: what the host's synthesiser held is not part of
// the record). Returns the state the output is in.
int32_t midi_restore_output(int32_t saved_state);
// When the settings are applied: the board answers while MIDI is on and the host has an
// output to send to.
void midi_check_devices();

// Page 117 handlers for the board's window.
uint32_t midi_read8(uint32_t address);
void midi_write8(uint32_t address, uint32_t value);

// Adds `frames` stereo frames (interleaved) of the MIDI output's own synthesised audio at
// `rate` frames per second to `out`, for the sound output's mix. Adds nothing while the
// MIDI stream goes to an outside synthesiser or nowhere. Any thread.
void midi_mix_audio(int16_t* out, size_t frames, uint32_t rate);

}  // namespace koru
