#pragma once
// Host joysticks and game controllers through SDL2's joystick API, in the slot shape the
// joystick ports poll: slot n is the n-th controller SDL knows of at the moment of the
// reading, so a controller plugged in while the program runs is picked up at the next
// poll and one pulled out leaves its port as it was.
//
// A reading goes through the slot's controller map (host/joystick_map.h). With the
// default map it reports axis 0 and axis 1 over 0-65535 (centre 32768); a POV hat (hat 0)
// that is pushed overrides the axes, as the hat of a pad drives the directions on the
// other host's joystick devices: up is Y 0, down Y 65535, left X 0, right X 65535; buttons
// 1-32 are SDL's buttons 0-31.

#include <cstdint>
#include <mutex>

#include "host/joystick_map.h"
#include "platform/device_host.h"

struct _SDL_Joystick;

namespace koru {

class SdlJoysticks : public JoystickHost {
 public:
  static constexpr uint32_t kSlots = 2;  // one per emulated joystick port

  SdlJoysticks();  // starts SDL's joystick subsystem
  ~SdlJoysticks() override;
  SdlJoysticks(const SdlJoysticks&) = delete;
  SdlJoysticks& operator=(const SdlJoysticks&) = delete;

  bool available() const { return started_; }

  uint32_t slot_count() override { return started_ ? kSlots : 0; }
  bool range(uint32_t slot, JoystickRange& out) override;
  bool read(uint32_t slot, JoystickReading& out) override;
  void set_map(uint32_t slot, const JoystickMap& map) override;
  // The controller in `slot` as it is now, before the map; false when none is plugged in.
  bool state(uint32_t slot, ControllerState& out);

 private:
  // The controller in `slot` with fresh readings, opened when it came since the last
  // look; called with the lock held.
  _SDL_Joystick* current(uint32_t slot);

  std::mutex lock_;  // readings come from the timer thread
  bool started_ = false;
  _SDL_Joystick* open_[kSlots] = {};
  int32_t instance_[kSlots] = {-1, -1};
  JoystickMap map_[kSlots] = {kDefaultJoystickMap, kDefaultJoystickMap};
};

}  // namespace koru
