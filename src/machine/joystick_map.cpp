// The controller map's text form (JOYMAP0:, JOYMAP1:).

#include "machine/joystick_map.h"

#include <charconv>
#include <cstdlib>

namespace koru {
namespace {

// Indexed by MapDirection, so the order must match JoystickMap::direction. The names stay lower
// case because same_name folds only its first argument.
constexpr const char* kDirectionNames[4] = {"up", "down", "left", "right"};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Folds only `a` to lower case, so `b` must already be lower case; swapping the arguments would
// make "UP" fail to match.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A whole decimal number within [low, high].
bool number(std::string_view s, int low, int high, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character that is no digit, so the end check is what refuses
  // "12x". `out` is written only on success.
  if (ec != std::errc() || end != s.data() + s.size() || v < low || v > high) return false;
  out = v;
  return true;
}

bool axis_source(std::string_view s, AxisSource& out) {
  if (same_name(s, "none")) {
    out = {-1, 0};
    return true;
  }
  // The sign is the last character and the rest must be a whole axis number: "1-" gives axis 1,
  // sign -1, while "1" or "+" alone is refused.
  if (s.size() < 2 || (s.back() != '+' && s.back() != '-')) return false;
  int axis = 0;
  if (!number(s.substr(0, s.size() - 1), 0, kMapAxes - 1, axis)) return false;
  out = {static_cast<int8_t>(axis), static_cast<int8_t>(s.back() == '+' ? 1 : -1)};
  return true;
}

// A number within [low, high], or "none" for `none`.
bool number_or_none(std::string_view s, int low, int high, int none, int8_t& out) {
  int v = none;
  // For "none" the number is never parsed, so v keeps the caller's `none` value: -1 for the hat, 0
  // for a button.
  if (!same_name(s, "none") && !number(s, low, high, v)) return false;
  out = static_cast<int8_t>(v);
  return true;
}

bool apply_item(std::string_view name, std::string_view value, JoystickMap& m) {
  for (int d = 0; d < 4; ++d) {
    if (same_name(name, kDirectionNames[d])) return axis_source(value, m.direction[d]);
  }
  if (same_name(name, "threshold")) {
    int v = 0;
    if (!number(value, 1, 99, v)) return false;
    m.threshold = static_cast<int8_t>(v);
    return true;
  }
  if (same_name(name, "hat")) return number_or_none(value, 0, kMapHats - 1, -1, m.hat);
  if (name.size() == 1) {
    char c = name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 'a' + 'A') : name[0];
    // The letter gives the index: "c=7" stores 7 in button[2]. Letters past L fall through and are
    // refused.
    if (c >= 'A' && c < 'A' + kPadButtons) return number_or_none(value, 1, kMapButtons, 0, m.button[c - 'A']);
  }
  return false;
}

}  // namespace

// Items are applied from left to right over the defaults, so a repeated name takes its last
// readable value: "hat=1,hat=9" leaves hat 1 and returns false.
bool parse_joystick_map(std::string_view text, JoystickMap& out) {
  out = kDefaultJoystickMap;
  bool understood = true;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    // Empty items, as after a trailing comma, are skipped and do not count as errors.
    if (item.empty()) continue;
    size_t eq = item.find('=');
    JoystickMap before = out;
    if (eq == std::string_view::npos || !apply_item(trim(item.substr(0, eq)), trim(item.substr(eq + 1)), out)) {
      out = before;
      understood = false;
    }
  }
  // Out-of-range values that could only come from outside the parser are the defaults'.
  if (out.threshold < 1 || out.threshold > 99) out.threshold = kDefaultJoystickMap.threshold;
  return understood;
}

// Writes only what parse_joystick_map reads, so a map with values in range comes back equal.
std::string format_joystick_map(const JoystickMap& m) {
  std::string out;
  for (int d = 0; d < 4; ++d) {
    out += kDirectionNames[d];
    out += '=';
    const AxisSource& a = m.direction[d];
    if (a.axis < 0) {
      out += "none";
    } else {
      // to_string takes the int8_t as an int, so the axis is written as digits; appending it
      // directly would add a raw character.
      out += std::to_string(a.axis);
      out += a.sign > 0 ? '+' : '-';
    }
    out += ',';
  }
  out += "threshold=" + std::to_string(m.threshold);
  out += ",hat=" + (m.hat < 0 ? std::string("none") : std::to_string(m.hat));
  for (int b = 0; b < kPadButtons; ++b) {
    out += ',';
    out += static_cast<char>('A' + b);
    out += '=';
    out += m.button[b] == 0 ? std::string("none") : std::to_string(m.button[b]);
  }
  return out;
}

}  // namespace koru
