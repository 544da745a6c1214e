#pragma once
// The input router: host input taken from the loop's queue to the emulated devices.

namespace koru {

struct HostMessage;

// Keys to the joystick's keyboard emulation and the keyboard, characters to the keyboard
// while it is served through the trap services (KEY 0), the pointer and its buttons to the
// mouse; a lost focus releases every key the machine holds down.
void route_message(const HostMessage& m);

}  // namespace koru
