// Reading SDL2 joysticks and game controllers into the joystick ports' slots.

#include "host/sdl/sdl_joysticks.h"

#include <SDL.h>

namespace koru {
namespace {

uint32_t axis_position(SDL_Joystick* j, int axis) {
  if (axis >= SDL_JoystickNumAxes(j)) return 32768;
  return static_cast<uint32_t>(SDL_JoystickGetAxis(j, axis) + 32768);
}

}  // namespace

SdlJoysticks::SdlJoysticks() {
  // The emulated machine reads its ports whether or not an SDL window has the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  started_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  // Readings update the joysticks themselves; no event queue fills up unread.
  if (started_) SDL_JoystickEventState(SDL_IGNORE);
}

SdlJoysticks::~SdlJoysticks() {
  if (!started_) return;
  for (SDL_Joystick*& j : open_) {
    if (j) SDL_JoystickClose(j);
    j = nullptr;
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool SdlJoysticks::range(uint32_t slot, JoystickRange& out) {
  if (!started_ || slot >= kSlots) return false;
  out = {0, 65535, 0, 65535};
  return true;
}

bool SdlJoysticks::read(uint32_t slot, JoystickReading& out) {
  if (!started_ || slot >= kSlots) return false;
  std::lock_guard<std::mutex> g(lock_);
  // Brings in new readings and notices controllers that came or went.
  SDL_JoystickUpdate();
  int index = static_cast<int>(slot);
  SDL_JoystickID id = index < SDL_NumJoysticks() ? SDL_JoystickGetDeviceInstanceID(index) : -1;
  if (id != instance_[slot]) {
    if (open_[slot]) SDL_JoystickClose(open_[slot]);
    open_[slot] = id >= 0 ? SDL_JoystickOpen(index) : nullptr;
    instance_[slot] = open_[slot] ? id : -1;
    // A controller opened just now reports its state from the next update on.
    if (open_[slot]) SDL_JoystickUpdate();
  }
  SDL_Joystick* j = open_[slot];
  if (!j || !SDL_JoystickGetAttached(j)) return false;
  out.x = axis_position(j, 0);
  out.y = axis_position(j, 1);
  if (SDL_JoystickNumHats(j) > 0) {
    Uint8 hat = SDL_JoystickGetHat(j, 0);
    if (hat & SDL_HAT_UP) out.y = 0;
    if (hat & SDL_HAT_DOWN) out.y = 65535;
    if (hat & SDL_HAT_LEFT) out.x = 0;
    if (hat & SDL_HAT_RIGHT) out.x = 65535;
  }
  out.buttons = 0;
  int buttons = SDL_JoystickNumButtons(j);
  for (int b = 0; b < buttons && b < 32; ++b) {
    if (SDL_JoystickGetButton(j, b)) out.buttons |= 1u << b;
  }
  return true;
}

}  // namespace koru
