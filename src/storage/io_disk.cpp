// The floppy drives' reset.

#include "storage/io_disk.h"

#include "machine/machine_state.h"

namespace koru {

void reset_drives() {
  for (FloppyDrive& d : machine.floppy) {
    d.presence = 1;
    d.inserted_flag = 1;
    d.status_bits = 0;
    d.media_type = 0;
  }
  machine.hd_led = 0;
}

}  // namespace koru
