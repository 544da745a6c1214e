// The sections of the floppy controller, the floppy drives, the host drive and the boot
// watch.

#include "state/sections.h"

namespace koru {

void walk_fdc(Archive& a, MachineState& m) {
  FdcStub& f = m.fdc;
  a.field(f.reg);
  a.field(f.last_address);
  a.field(f.access_count);
}

void walk_floppy(Archive& a, MachineState& m) {
  for (FloppyDrive& d : m.floppy) {
    a.field(d.image_name);
    // The file disk calls open is this process's (a DIM image's raw copy is made again
    // when the image is inserted at the load).
    a.skip(d.image_path);
    a.field(d.presence);
    a.field(d.inserted_flag);
    a.field(d.status_bits);
    a.field(d.media_type);
    a.field(d.ejected_flag);
  }
}

void walk_host_drive(Archive& a, MachineState& m) {
  HostDriveState& h = m.host_drive;
  for (HostOpenFile& f : h.files) {
    a.field(f.used);
    a.field(f.unit);
    a.field(f.mode);
    a.field(f.date_set);
    a.skip(f.fd);  // this process's descriptor: the file is opened again after the load
    a.field(f.key);
    a.field(f.position);
    a.field(f.time);
    a.field(f.date);
    a.field(f.path);
  }
  for (HostSearch& s : h.searches) {
    a.field(s.id);
    a.field(s.unit);
    a.field(s.attributes);
    a.field(s.position);
    a.field(s.folder);
    a.field(s.stem_pattern);
    a.field(s.ext_pattern);
  }
  a.field(h.next_key);
  a.field(h.next_search);
}

void walk_boot_watch(Archive& a, MachineState& m) {
  BootWatch& b = m.boot_watch;
  a.field(b.polls);
  a.field(b.seen);
}

}  // namespace koru
