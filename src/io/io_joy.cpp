// The joystick ports: the pad map, the keyboard and host joystick sources, their polls,
// and the pad outputs the PPI reads.

#include "io/io_joy.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "io/io_ppi.h"
#include "machine/machine_state.h"
#include "platform/device_host.h"
#include "platform/host.h"

namespace koru {
namespace {

// Fields shared with the timer thread are read and written whole.
template <typename T>
std::atomic_ref<T> shared(T& v) {
  return std::atomic_ref<T>(v);
}
uint32_t load(uint32_t& v) { return shared(v).load(std::memory_order_relaxed); }
void store(uint32_t& v, uint32_t x) { shared(v).store(x, std::memory_order_relaxed); }

JoystickPorts& joy() { return machine.joy; }

// The host keyboard's joystick keys: the source-word bit each drives, and for a direction
// the opposite bit, which a press releases.
struct JoyKey {
  uint32_t vk;
  int8_t bit;
  int8_t releases;
};
constexpr JoyKey kJoyKeys[] = {
    {0x26, 0, 1},  // up
    {0x28, 1, 0},  // down
    {0x25, 2, 3},  // left
    {0x27, 3, 2},  // right
    {'Z', 4, -1}, {'X', 5, -1}, {'C', 6, -1}, {'A', 7, -1}, {'S', 8, -1}, {'D', 9, -1}, {'V', 10, -1}, {'B', 11, -1},
};

const JoyKey* joy_key(uint32_t vk) {
  for (const JoyKey& k : kJoyKeys) {
    if (k.vk == vk) return &k;
  }
  return nullptr;
}

// The pad characters of the pad section and the source each names (-1: none).
int pad_source(char c) {
  switch (c) {
    case '1': return 0;
    case '2': return 1;
    case '4': return 2;
    case '8': return 3;
    default: break;
  }
  if (c >= 'A' && c <= 'L') return 4 + (c - 'A');
  if (c >= 'a' && c <= 'l') return 20 + (c - 'a');
  return -1;
}
bool is_pad_char(char c) { return c == '*' || pad_source(c) >= 0; }

// Lower than the range's first quarter, higher than its third.
void read_axes(const JoystickPort& p, const JoystickReading& r, uint32_t& w) {
  if (r.x < p.left) {
    w &= ~(1u << 2);
  } else if (r.x > p.right) {
    w &= ~(1u << 3);
  }
  if (r.y > p.down) {
    w &= ~(1u << 1);
  } else if (r.y < p.up) {
    w &= ~(1u << 0);
  }
}

void poll_joystick(uint32_t j) {
  JoystickPort& p = joy().port[j];
  uint32_t source = load(p.host_source);
  if (source < kJoyPad) return;
  uint32_t left = load(p.read_countdown);
  if (left == 0) return;
  store(p.read_countdown, left - 1);
  uint32_t w = 0xFFFF;
  switch (source) {
    case kJoyPad:
    case kJoyPadEx: {
      JoystickHost* h = has_host() ? host_devices().joysticks() : nullptr;
      JoystickReading r{};
      if (!h || !h->read(j, r)) return;  // the port keeps its bytes
      read_axes(p, r, w);
      uint32_t buttons = r.buttons & (source == kJoyPad ? 0xF : 0xFFF);
      w &= ~(buttons << 4) & 0xFFFF;
      break;
    }
    case kJoyPc98:
      // No PC-98 card answers on this host (check_pc98_stick), so the stick reports
      // nothing pressed.
      break;
    default: return;
  }
  store(p.source_word, w);
  update_pad_output(j);
}

}  // namespace

void joystick_construct() {
  ppi_init();
  for (JoystickPort& p : joy().port) p.source_word = 0xFFFF;
}

void install_joystick_ports() {
  add_construct_step(joystick_construct);
  install_service(kServiceFrameStart, request_joystick_polls);
}

void detect_joysticks(HostServices& h) {
  JoystickHost* js = h.joysticks();
  joy().device_count = js ? js->slot_count() : 0;
  for (uint32_t j = 0; j < 2 && j < joy().device_count; ++j) {
    JoystickRange r{};
    if (!js->range(j, r)) continue;  // thresholds stay 0
    JoystickPort& p = joy().port[j];
    uint32_t qx = (r.x_max - r.x_min) >> 2;
    uint32_t qy = (r.y_max - r.y_min) >> 2;
    p.left = r.x_min + qx;
    p.right = r.x_min + 3 * qx;
    p.up = r.y_min + qy;
    p.down = r.y_min + 3 * qy;
  }
}

void joystick_apply_settings() {
  const Options& o = machine.options;
  store(joy().port[0].host_source, static_cast<uint32_t>(o.joy0));
  store(joy().port[1].host_source, static_cast<uint32_t>(o.joy1));
  store(joy().pad_type, static_cast<uint32_t>(o.joyout));
  if (JoystickHost* h = has_host() ? host_devices().joysticks() : nullptr) {
    for (uint32_t j = 0; j < 2; ++j) h->set_map(j, o.joymap[j]);
  }
  check_pc98_stick();
}

// The card would answer 0 at one of the ports 0x188, 0x288 or 0x88; this host has no
// raw port access and no such card, so the check finds none.
void check_pc98_stick() { joy().pc98_card_port = 0; }

void coerce_joystick_options() {
  if (joy().device_count != 0) return;
  Options& o = machine.options;
  if (o.joy0 == kJoyPad || o.joy0 == kJoyPadEx) o.joy0 = kJoyKeyboard;
  if (o.joy1 == kJoyPad || o.joy1 == kJoyPadEx) o.joy1 = kJoyNone;
}

bool define_pad_row(std::string_view line, bool& old_format) {
  std::string text(line);
  int n = -1;
  char first[2];
  if (std::sscanf(text.c_str(), "%d = %1s", &n, first) != 2) return false;
  if (n < 0 || n >= static_cast<int>(kPadTypes)) return false;
  uint32_t* row = joy().pad_map[n];
  for (uint32_t s = 0; s < kPadSources; ++s) row[s] = 0xFFFFFFFF;
  size_t i = 3;
  for (int bit = 15; bit >= 0; --bit) {
    // The group starts at the next pad character and runs over the pad characters after it.
    for (; i < line.size() && !is_pad_char(line[i]); ++i) {
      char c = line[i];
      if (c == 'X' || c == 'Y' || c == 'Z' || c == 'x' || c == 'y' || c == 'z') old_format = true;
    }
    if (i >= line.size()) break;
    for (; i < line.size() && is_pad_char(line[i]); ++i) {
      int s = pad_source(line[i]);
      if (s >= 0) row[s] &= ~(1u << bit);
    }
  }
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == 'X' || c == 'Y' || c == 'Z' || c == 'x' || c == 'y' || c == 'z') old_format = true;
  }
  return true;
}

void update_pad_output(uint32_t j) {
  uint32_t type = load(joy().pad_type);
  const uint32_t* row = joy().pad_map[type < kPadTypes ? type : 0];
  uint32_t w = load(joy().port[j].source_word) & ~load(joy().port[j].held_sources);
  bool odd = (std::atomic_ref<uint32_t>(machine.frame_count).load(std::memory_order_relaxed) & 1) != 0;
  uint32_t m = 0xFFFFFFFF;
  for (uint32_t s = 0; s < 16; ++s) {
    if (w & (1u << s)) continue;
    m &= row[s];
    if (odd) m &= row[16 + s];
  }
  uint32_t lines = load(joy().port[j].held_lines) & 0xFF;
  m &= ~(lines | lines << 8);
  ppi_reg_store(kPpiPortA + 2 * j, static_cast<uint8_t>(m));
  ppi_reg_store(kPpiPortAHigh + 2 * j, static_cast<uint8_t>(m >> 8));
}

void joystick_hold(uint32_t j, uint32_t lines, uint32_t sources) {
  if (j >= 2) return;
  store(joy().port[j].held_lines, lines & 0xFF);
  store(joy().port[j].held_sources, sources & 0xFFFF);
  update_pad_output(j);
}

void joy_key_down(uint32_t vk) {
  const JoyKey* k = joy_key(vk);
  for (uint32_t j = 0; j < 2; ++j) {
    JoystickPort& p = joy().port[j];
    if (load(p.host_source) != kJoyKeyboard) continue;
    if (k) {
      uint32_t w = load(p.source_word) & ~(1u << k->bit);
      if (k->releases >= 0) w |= 1u << k->releases;
      store(p.source_word, w);
    }
    update_pad_output(j);
  }
}

void joy_key_up(uint32_t vk) {
  const JoyKey* k = joy_key(vk);
  for (uint32_t j = 0; j < 2; ++j) {
    JoystickPort& p = joy().port[j];
    if (load(p.host_source) != kJoyKeyboard) continue;
    if (k) store(p.source_word, load(p.source_word) | 1u << k->bit);
    update_pad_output(j);
  }
}

void joystick_port_read(uint32_t j) { store(joy().port[j].read_countdown, kPollWindow); }

void request_joystick_polls() {
  for (JoystickPort& p : joy().port) store(p.poll_request, 1);
}

void joystick_fast_tick() {
  if (std::atomic_ref<uint32_t>(machine.host_muted).load(std::memory_order_relaxed) != 0) return;
  for (uint32_t j = 0; j < 2; ++j) {
    if (load(joy().port[j].poll_request)) {
      store(joy().port[j].poll_request, 0);
      poll_joystick(j);
      return;
    }
  }
}

}  // namespace koru
