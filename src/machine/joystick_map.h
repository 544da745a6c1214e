#pragma once
// The controller map: which part of a host game controller drives which line of an emulated joystick port:
// the axis (and its direction) behind each of the four directions, how far an axis must
// be pushed, the POV hat that also drives the directions, and the controller button
// behind each of the pad's buttons 1-12 (the 'A'-'L' of the key-map file's pad section;
// A and B are the stick's triggers in the usual pad types). Kept in X68.CFG as JOYMAP0:
// and JOYMAP1:, one port each, in the text form below.
//
// Text form: items "name=value" separated by commas, in any order, names in either case:
//   up= down= left= right=   an axis number (0-15) followed by "+" or "-", the direction
//                            the axis is pushed, or "none"
//   threshold=               1-99: the percentage of an axis's way from its centre to its
//                            end at which the direction counts as pushed
//   hat=                     the hat number (0-3), or "none"
//   A= .. L=                 the controller's button number (1-32), or "none"
// An item that is missing or cannot be read keeps its default; the defaults are the
// plain mapping: up=1-,down=1+,left=0-,right=0+,threshold=50,hat=0,A=1,...,L=12.

#include <cstdint>
#include <string>
#include <string_view>

namespace koru {

inline constexpr int kMapAxes = 16;
inline constexpr int kMapHats = 4;
inline constexpr int kMapButtons = 32;  // controller buttons 1-32
inline constexpr int kPadButtons = 12;  // the pad's buttons 1-12 (A-L)

// One direction's source: axis `axis` pushed to its negative (sign -1) or positive
// (sign +1) end; axis -1 for none.
struct AxisSource {
  int8_t axis;
  int8_t sign;
  bool operator==(const AxisSource&) const = default;
};

enum MapDirection : int { kMapUp = 0, kMapDown = 1, kMapLeft = 2, kMapRight = 3 };

struct JoystickMap {
  AxisSource direction[4];     // up, down, left, right
  int8_t threshold;            // percent, 1-99
  int8_t hat;                  // -1: none
  int8_t button[kPadButtons];  // controller button 1-32 behind pad button 1-12; 0: none
  bool operator==(const JoystickMap&) const = default;
};

inline constexpr JoystickMap kDefaultJoystickMap = {
    {{1, -1}, {1, 1}, {0, -1}, {0, 1}}, 50, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};

// Reads the text form over the defaults. False when an item was not understood (that
// item kept its default; the others are taken).
bool parse_joystick_map(std::string_view text, JoystickMap& out);
// The full text form, every item in the order above.
std::string format_joystick_map(const JoystickMap& map);

}  // namespace koru
