#pragma once
// The joystick ports' record.

#include <cstdint>

namespace koru {

inline constexpr uint32_t kPadTypes = 6;  // JOYOUT 0-5

inline constexpr uint32_t kPadSources = 32;  // 0-15 while held, 16-31 while held on odd frames

struct JoystickPort {
  uint32_t up, down, left, right;  // axis thresholds at a quarter and three quarters of the range
  uint32_t host_source;            // JOY0 or JOY1
  // The fields below are shared with the timer thread; each is read and written whole.
  uint32_t poll_request;    // set by every frame start, taken by the poll
  uint32_t read_countdown;  // kPollWindow at every read of the port, lowered by each poll
  uint32_t source_word;     // active low: bit 0 up, 1 down, 2 left, 3 right, 4-15 buttons 1-12
  // A joystick that a script holds (active high): port lines pulled low in both bytes of
  // the pad output, and pad sources held as a host controller holds them.
  uint32_t held_lines;
  uint32_t held_sources;
};

struct JoystickPorts {
  // pad_map[type][s] is ANDed into the output while source s is active, so output bit n
  // follows source s when bit n of the entry is 0. Zero until the key-map file defines a
  // row.
  uint32_t pad_map[kPadTypes][kPadSources];
  JoystickPort port[2];
  uint32_t pad_type;        // JOYOUT
  uint32_t device_count;    // host joystick slots found at program load (0: no joystick service)
  uint32_t pc98_card_port;  // 0: no PC-98 card
};

}  // namespace koru
