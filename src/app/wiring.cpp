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
#include "io/io_ppi.h"
#include "io/io_rtc.h"
#include "io/io_scc.h"
#include "io/io_sys.h"
#include "io/key_conf.h"
#include "sound/io_adpcm.h"
#include "sound/io_fm.h"
#include "sound/x68sound.h"
#include "storage/disk_service.h"
#include "storage/host_drive.h"
#include "storage/io_fd.h"
#include "video/io_crtc.h"
#include "video/io_pal.h"
#include "video/io_spr.h"
#include "video/video_output.h"

namespace koru {

// Installs the machine's parts by plain calls, one after another and without conditions. The CPU's
// interrupts and the halt reset come first, then the devices from the MFP to the system port and
// PPI, then video and sound, and last the floppy controller and the host drive port.
void install_machine_wiring() {
  install_cpu_interrupts();
  // Hands over the function itself; no reset happens here.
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
  install_system_port();
  install_ppi();
  install_crtc();
  install_video_controller();
  install_sprite_controller();
  install_video_output();
  install_fm();
  install_adpcm();
  install_sound_library();
  install_fdc();
  install_host_drive_port();
}

}  // namespace koru
