// The one place that names every device module's installation, in the order the machine
// is built.

#include "app/wiring.h"

#include "app/init.h"
#include "cpu/mc68_etc.h"
#include "io/io_232c.h"
#include "io/io_dma.h"
#include "io/io_joy.h"
#include "io/io_key.h"
#include "io/io_mfp.h"
#include "io/io_rtc.h"
#include "io/io_scc.h"
#include "io/key_conf.h"
#include "sound/io_fm.h"
#include "sound/x68sound.h"
#include "storage/disk_service.h"
#include "video/io_crtc.h"

namespace koru {

void install_machine_wiring() {
  install_cpu_interrupts();
  set_halt_reset(machine_reset);
  install_mfp();
  install_dma();
  install_rtc();
  install_scc();
  install_joystick_ports();
  install_key_map();
  register_keyboard_services();
  register_disk_services();
  register_rs232c_services();
  install_crtc();
  install_fm();
  install_sound_library();
}

}  // namespace koru
