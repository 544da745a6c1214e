#include "io/io_joy.h"

namespace koru {

// No host joystick is attached until the joystick module arrives.
void request_joystick_polls() {}
void joystick_fast_tick() {}

}  // namespace koru
