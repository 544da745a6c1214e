// The one place that names every device module's installation, in the order the machine
// is built.

#include "app/wiring.h"

#include "io/io_232c.h"
#include "io/io_joy.h"
#include "io/io_key.h"
#include "io/key_conf.h"
#include "storage/disk_service.h"

namespace koru {

void install_machine_wiring() {
  install_joystick_ports();
  install_key_map();
  register_keyboard_services();
  register_disk_services();
  register_rs232c_services();
}

}  // namespace koru
