#pragma once
// The two joystick ports. Each port carries a 16-bit pad output: the low byte is what the
// PPI shows while the port's select line (port C bit 4 or 5) is 0, the high byte while it
// is 1. Which host input drives which output line is the pad map of the key-map file's pad
// section; JOYOUT picks the row for both ports. The inputs come from the host keyboard, a
// host joystick (polled from the fast timer tick) or a PC-98 sound card's stick connector.

#include <cstdint>
#include <string_view>
#include "machine/joystick_state.h"

namespace koru {

class HostServices;

inline constexpr uint32_t kPollWindow = 30;  // polls after the program last read the port

// JOY0 / JOY1.
enum JoystickSource : uint32_t {
  kJoyNone = 0,      // the port's bytes are never recomputed
  kJoyKeyboard = 1,  // cursor keys and Z X C A S D V B
  kJoyPad = 2,       // host joystick: two axes, buttons 1-4
  kJoyPadEx = 3,     // host joystick: two axes, buttons 1-12
  kJoyPc98 = 4,      // the stick connector of a PC-98 sound card
};

// Program load: the PPI registers read 0xFF, nothing is pressed, and the host's joysticks
// are counted and their axis thresholds read once.
void joystick_construct();
// Program load: joystick_construct becomes a construct step of the machine record, and
// every frame start asks for fresh polls.
void install_joystick_ports();
void detect_joysticks(HostServices& host);
// The settings were applied: JOY0, JOY1, JOYOUT and the controller maps (JOYMAP0:,
// JOYMAP1:) take effect, and the PC-98 stick check runs.
void joystick_apply_settings();
void check_pc98_stick();
// Settings sheet rule for a host without joysticks: JOY0 2 and 3 become the keyboard,
// JOY1 2 and 3 become none.
void coerce_joystick_options();

// One line of the key-map file's pad section, "n = definition": from its fourth character
// on, 16 groups of pad characters for output bits 15 down to 0 ('1' '2' '4' '8' the
// directions, 'A'-'L' buttons 1-12, 'a'-'l' the same on odd frames, '*' an empty group).
// Row n starts from all ones. Returns false for a line that names no pad 0-5; sets
// `old_format` when the line uses the letters X, Y or Z of the previous format.
bool define_pad_row(std::string_view line, bool& old_format);

// Recomputes joystick j's pad output from its source word into the PPI.
void update_pad_output(uint32_t j);

// Port lines of the joystick connector (active low in the pad output's bytes).
enum JoystickLine : uint32_t {
  kJoyUp = 1u << 0,
  kJoyDown = 1u << 1,
  kJoyLeft = 1u << 2,
  kJoyRight = 1u << 3,
  kJoyTriggerA = 1u << 5,
  kJoyTriggerB = 1u << 6,
};

// A joystick held by a script on port j (0 or 1), whatever JOY0 and JOY1 say: `lines`
// (JoystickLine bits) are pulled low in both bytes of the pad output, as a plain
// joystick pulls them whatever the select line; `sources` (bit s: pad source s, 0-3 the
// directions, 4-15 buttons 1-12) are held as a host controller holds them, so the pad
// type in use (JOYOUT and the key map's pad section) decides what they drive. Replaces
// what was held before and recomputes the port's bytes.
void joystick_hold(uint32_t j, uint32_t lines, uint32_t sources);

// The host keyboard (Windows virtual-key codes), before the keyboard emulation sees the
// same key.
void joy_key_down(uint32_t vk);
void joy_key_up(uint32_t vk);

// The program read joystick j's port: the poll keeps the port fresh for kPollWindow polls.
void joystick_port_read(uint32_t j);

// The frame start asks for a fresh poll of both host joysticks.
void request_joystick_polls();
// Fast timer tick (timer thread): polls at most one joystick that was asked for.
void joystick_fast_tick();

}  // namespace koru
