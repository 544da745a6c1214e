#pragma once
// What a host game controller reports, and its reading through a controller map
// (machine/joystick_map.h) as a joystick port polls it.

#include <cstdint>

#include "machine/joystick_map.h"
#include "platform/device_host.h"

namespace koru {

// What a controller reports at one moment, in SDL's terms: axes -32768..32767, hats as
// SDL's hat bits (1 up, 2 right, 4 down, 8 left), bit n of `buttons` for button n + 1.
struct ControllerState {
  int axis_count = 0;
  int16_t axis[kMapAxes] = {};
  int hat_count = 0;
  uint8_t hat[kMapHats] = {};
  uint32_t buttons = 0;
};

// The reading a joystick port polls: X and Y over 0-65535 (centre 32768). A direction's
// push moves its coordinate towards its end, scaled so that a push to the threshold
// reaches the port's own threshold (halfway from the centre to the end): at 50 the
// coordinates are the axes' own positions. A pushed hat sets its coordinates to the ends
// over the axes. Pad buttons 1-12 are the mapped controller buttons, buttons 13-32
// the controller's own.
JoystickReading map_controller(const JoystickMap& map, const ControllerState& state);

}  // namespace koru
