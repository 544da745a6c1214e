#pragma once
// The sections of the machine record: one walk per device's sub-record (sections_*.cpp),
// each a plain list of the record's fields in a fixed order. A field that is not the
// machine's (a host descriptor, a pointer into this process, a setting) is skipped by
// name, so that the walk still covers every byte of the record.

#include <cstdint>

#include "machine/machine_state.h"
#include "state/archive.h"

namespace koru {

struct RecordSection {
  const char* name;
  uint32_t version;  // of the layout the walk writes
  // A file without the section is refused; otherwise the device takes its state of a
  // freshly made machine.
  bool required;
  void (*walk)(Archive& a, MachineState& m);
};

// Every section of the record, in the order they are written.
const RecordSection* record_sections(int& count);

void walk_cpu(Archive& a, MachineState& m);
void walk_machine(Archive& a, MachineState& m);
void walk_bus(Archive& a, MachineState& m);
void walk_queue(Archive& a, MachineState& m);
void walk_timer(Archive& a, MachineState& m);
void walk_area_set(Archive& a, MachineState& m);
void walk_system_port(Archive& a, MachineState& m);
void walk_mfp(Archive& a, MachineState& m);
void walk_keyboard(Archive& a, MachineState& m);
void walk_type_ahead(Archive& a, MachineState& m);
void walk_rtc(Archive& a, MachineState& m);
void walk_sram(Archive& a, MachineState& m);
void walk_dma(Archive& a, MachineState& m);
void walk_ppi(Archive& a, MachineState& m);
void walk_joystick(Archive& a, MachineState& m);
void walk_mouse(Archive& a, MachineState& m);
void walk_scc(Archive& a, MachineState& m);
void walk_midi(Archive& a, MachineState& m);
void walk_rs232c(Archive& a, MachineState& m);
void walk_crtc(Archive& a, MachineState& m);
void walk_video_controller(Archive& a, MachineState& m);
void walk_raster_log(Archive& a, MachineState& m);
void walk_video(Archive& a, MachineState& m);
void walk_sprite(Archive& a, MachineState& m);
void walk_opm(Archive& a, MachineState& m);
void walk_sound_library(Archive& a, MachineState& m);
void walk_adpcm(Archive& a, MachineState& m);
void walk_fdc(Archive& a, MachineState& m);
void walk_floppy(Archive& a, MachineState& m);
void walk_host_drive(Archive& a, MachineState& m);
void walk_boot_watch(Archive& a, MachineState& m);

}  // namespace koru
