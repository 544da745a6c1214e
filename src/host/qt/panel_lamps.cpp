// Reading the status panel's state from the machine at each refresh.

#include "host/qt/panel_lamps.h"

#include "io/io_key.h"
#include "io/io_mfp.h"
#include "machine/machine_state.h"
#include "platform/front_end.h"

namespace koru {
namespace {

// Asks for another refresh in n frames, unless one is already on its way.
void keep_refreshing(uint32_t n) {
  if (front_end().panel_refresh_countdown == 0) front_end().panel_refresh_countdown = n;
}

// An access counter: 0 no disk, 1 present, more an access whose lamp burns for that many
// refreshes.
Lamp counter_lamp(int32_t& counter) {
  if (counter == 0) return kLampOff;
  if (counter == 1) return kLampOn;
  --counter;
  front_end().panel_refresh_countdown = 2;
  return kLampBusy;
}

}  // namespace

PanelView refresh_panel_view() {
  PanelView v{};
  for (int d = 0; d < 4; ++d) {
    FloppyDrive& f = machine.floppy[d];
    v.drive_names[d] = f.image_name.c_str();
    if (v.drive_names[d].empty()) v.drive_names[d] = "no disk";
    if (f.presence == 0 && kDriveLampBlink.in(f.status_bits)) {
      v.access[d] = (machine.frame_count & 0x20) ? kLampOn : kLampOff;
      keep_refreshing(32);
    } else {
      v.access[d] = counter_lamp(f.presence);
    }
    v.eject[d] = f.presence != 0 && !kDriveEjectInhibited.in(f.status_bits) ? kLampOn : kLampOff;
  }
  v.hard_disk = counter_lamp(machine.hd_led);

  v.leds_valid = machine.ram != nullptr;
  uint8_t leds = v.leds_valid ? keyboard_leds() : 0;
  for (int i = 0; i < 7; ++i) v.leds[i] = (leds >> i) & 1 ? kLampOn : kLampOff;

  v.display_mode = (machine.crtc.reg[20] & 0x10) ? kLampBusy : kLampOn;
  v.timer = machine.rtc.image[1] == 0 ? kLampOn : kLampOff;  // bank 1, register 0
  if (gpip_bit(kGpipPowerSwitch)) {
    v.power = (machine.frame_count & 0x10) ? kLampOff : kLampOn;
    keep_refreshing(16);
  } else {
    v.power = kLampOn;
  }
  return v;
}

}  // namespace koru
