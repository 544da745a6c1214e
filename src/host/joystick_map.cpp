// The mapping of a controller's state onto a joystick port's reading.

#include "host/joystick_map.h"

#include <algorithm>
#include <cstdlib>

namespace koru {
namespace {

// How far a direction is pushed (0-32768), by its axis.
int32_t push(const AxisSource& src, const ControllerState& s) {
  // An axis the controller lacks counts as not pushed. The kMapAxes test keeps the index inside
  // the array even when axis_count is larger.
  if (src.axis < 0 || src.axis >= s.axis_count || src.axis >= kMapAxes) return 0;
  // The product is an int, so -32768 times -1 gives 32768 without overflow.
  int32_t v = s.axis[src.axis] * src.sign;
  return v > 0 ? v : 0;
}

// A push scaled by the threshold, so that one at the threshold is halfway to the end.
int32_t scaled(int32_t push, int threshold) {
  if (threshold == 50) return push;
  // With a threshold of 25, a push of 8192 gives 8192 * 50 / 25 = 16384, half of the full 32768.
  // The threshold must not be 0 here; map_controller sees to that.
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(push) * 50 / threshold, 32768));
}

uint32_t coordinate(int32_t towards_low, int32_t towards_high) {
  // Equal opposite pushes cancel out to the centre. A full push of 32768 towards the high end
  // would give 65536, hence the clamp.
  return static_cast<uint32_t>(std::clamp<int32_t>(32768 - towards_low + towards_high, 0, 65535));
}

}  // namespace

JoystickReading map_controller(const JoystickMap& m, const ControllerState& s) {
  // A map built without the parser may hold any threshold; falling back to 50 also keeps scaled()
  // from dividing by 0.
  int threshold = m.threshold >= 1 && m.threshold <= 99 ? m.threshold : 50;
  int32_t p[4];
  for (int d = 0; d < 4; ++d) p[d] = scaled(push(m.direction[d], s), threshold);
  JoystickReading r{};
  r.x = coordinate(p[kMapLeft], p[kMapRight]);
  r.y = coordinate(p[kMapUp], p[kMapDown]);
  if (m.hat >= 0 && m.hat < s.hat_count && m.hat < kMapHats) {
    uint8_t hat = s.hat[m.hat];
    // Later tests win, so down beats up and right beats left if a hat reports both.
    if (hat & 1) r.y = 0;
    if (hat & 4) r.y = 65535;
    if (hat & 8) r.x = 0;
    if (hat & 2) r.x = 65535;
  }
  // Buttons 13-32 are the controller's own; 1-12 are the mapped ones.
  r.buttons = s.buttons & ~((1u << kPadButtons) - 1);
  for (int b = 0; b < kPadButtons; ++b) {
    int c = m.button[b];
    // The range test keeps the shift within 0-31. A controller button above 12 that is mapped to a
    // pad button sets that bit and keeps its own as well.
    if (c >= 1 && c <= kMapButtons && (s.buttons >> (c - 1) & 1)) r.buttons |= 1u << b;
  }
  return r;
}

}  // namespace koru
