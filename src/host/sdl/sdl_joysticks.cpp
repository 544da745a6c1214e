// Reading SDL2 joysticks and game controllers into the joystick ports' slots.

#include "host/sdl/sdl_joysticks.h"

#include <SDL.h>

#include <algorithm>

namespace koru {
namespace {

ControllerState controller_state(SDL_Joystick* j) {
  ControllerState s;
  s.axis_count = std::min(SDL_JoystickNumAxes(j), kMapAxes);
  for (int a = 0; a < s.axis_count; ++a) s.axis[a] = SDL_JoystickGetAxis(j, a);
  s.hat_count = std::min(SDL_JoystickNumHats(j), kMapHats);
  for (int h = 0; h < s.hat_count; ++h) s.hat[h] = SDL_JoystickGetHat(j, h);
  int buttons = std::min(SDL_JoystickNumButtons(j), kMapButtons);
  for (int b = 0; b < buttons; ++b) {
    if (SDL_JoystickGetButton(j, b)) s.buttons |= 1u << b;
  }
  return s;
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

SDL_Joystick* SdlJoysticks::current(uint32_t slot) {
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
  return j && SDL_JoystickGetAttached(j) ? j : nullptr;
}

bool SdlJoysticks::read(uint32_t slot, JoystickReading& out) {
  if (!started_ || slot >= kSlots) return false;
  std::lock_guard<std::mutex> g(lock_);
  SDL_Joystick* j = current(slot);
  if (!j) return false;
  out = map_controller(map_[slot], controller_state(j));
  return true;
}

bool SdlJoysticks::state(uint32_t slot, ControllerState& out) {
  if (!started_ || slot >= kSlots) return false;
  std::lock_guard<std::mutex> g(lock_);
  SDL_Joystick* j = current(slot);
  if (!j) return false;
  out = controller_state(j);
  return true;
}

void SdlJoysticks::set_map(uint32_t slot, const JoystickMap& map) {
  if (slot >= kSlots) return;
  std::lock_guard<std::mutex> g(lock_);
  map_[slot] = map;
}

}  // namespace koru
