#pragma once
// Host devices behind the emulated joystick ports and the MIDI board, as HostServices
// hands them to the core.

#include <cstddef>
#include <cstdint>

namespace koru {

struct JoystickMap;

// The axis ranges of one host joystick slot.
struct JoystickRange {
  uint32_t x_min, x_max;
  uint32_t y_min, y_max;
};

// One reading of a host joystick: axis positions within the slot's range and one bit per
// button (button 1 in bit 0).
struct JoystickReading {
  uint32_t x, y;
  uint32_t buttons;
};

// Host joysticks in the shape of a slot-based joystick service: a fixed number of slots,
// each of which may or may not have a controller plugged in at the moment of a reading.
class JoystickHost {
 public:
  virtual ~JoystickHost() = default;
  // Slots the host serves; 0 means no joystick service at all.
  virtual uint32_t slot_count() = 0;
  // The axis ranges of a slot; false when the host cannot say.
  virtual bool range(uint32_t slot, JoystickRange& out) = 0;
  // Reads the controller in `slot` now; false when none is plugged in. Called on the
  // timer thread.
  virtual bool read(uint32_t slot, JoystickReading& out) = 0;
  // Which controller axes, hat and buttons drive the slot's reading (JOYMAP0:, JOYMAP1:);
  // a host that cannot remap ignores it.
  virtual void set_map(uint32_t slot, const JoystickMap& map) {
    (void)slot;
    (void)map;
  }
};

// A MIDI output. The core sends the byte stream exactly as the emulated program
// transmitted it (running status, system exclusive and real-time bytes unchanged), in
// pieces of whole messages; a long system-exclusive message may come in several pieces.
class MidiPort {
 public:
  virtual ~MidiPort() = default;
  // Output destinations the host has (0: the MIDI board is switched off).
  virtual uint32_t output_count() = 0;
  // Opens the output with the first transmitted byte; false when it cannot be opened.
  virtual bool open() = 0;
  // False when the output failed: the core then stops sending.
  virtual bool send(const uint8_t* bytes, size_t n) = 0;
  virtual void close() = 0;
  // Adds `frames` stereo frames (interleaved left, right) of the port's own synthesised
  // audio at `rate` frames per second to `out`; a port that reaches an outside
  // synthesiser adds nothing.
  virtual void mix_audio(int16_t* out, size_t frames, uint32_t rate) {
    (void)out;
    (void)frames;
    (void)rate;
  }
  // Name of the opened output, for messages.
  virtual const char* name() { return "MIDI"; }
};

}  // namespace koru
