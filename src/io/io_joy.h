#pragma once
// Joystick ports behind the 8255 PPI.

namespace koru {

// The frame start asks for a fresh poll of both host joysticks.
void request_joystick_polls();
// Fast timer tick: polls the host joysticks that were asked for.
void joystick_fast_tick();

}  // namespace koru
