// The sections of the I/O page's devices.

#include "state/sections.h"

namespace koru {

// As in the other walks, saving, loading and the coverage check all run through this one list, and
// the archive's mode decides what a field call does. The order of the calls is therefore the
// layout in the file: moving, adding or removing a field needs a new version in this section's row
// of the table.
void walk_area_set(Archive& a, MachineState& m) {
  AreaSet& s = m.area_set;
  a.field(s.value);
  a.field(s.scsi_stub);
  a.field(s.ram_protection);
  a.field(s.sram_write_enable);
}

void walk_system_port(Archive& a, MachineState& m) {
  SystemPort& s = m.system_port;
  a.field(s.reg);
  a.field(s.power_off_counter);
}

void walk_mfp(Archive& a, MachineState& m) {
  Mfp& f = m.mfp;
  a.field(f.image);
  a.field(f.read_stamp);
  a.field(f.led);
  a.field(f.rsr_copy);
  a.field(f.tsr_copy);
  a.field(f.tsr_toggle);
}

// The ring goes with its write index and count, since the stored keys mean nothing without them:
// keys still waiting at the save are waiting again after the load.
void walk_keyboard(Archive& a, MachineState& m) {
  KeyFifo& k = m.keyboard;
  a.field(k.ring);
  a.field(k.write_index);
  a.field(k.count);
  a.field(k.key_state);
}

void walk_type_ahead(Archive& a, MachineState& m) {
  TypeAhead& t = m.type_ahead;
  a.field(t.text);
  a.field(t.next);
  a.field(t.delay);
  a.field(t.key_sense_run);
}

void walk_rtc(Archive& a, MachineState& m) {
  Rtc& r = m.rtc;
  a.field(r.image);
  a.field(r.bank);
  a.field(r.last_read_address);
  a.field(r.poll_countdown);
}

// Only the two flags are walked here. The SRAM's contents are held in the state apart from the
// record.
void walk_sram(Archive& a, MachineState& m) {
  a.field(m.sram.modified);
  a.field(m.sram.size_pending);
}

void walk_dma(Archive& a, MachineState& m) {
  Dma& d = m.dma;
  a.field(d.reg);
  a.field(d.interrupt_vector);
  a.field(d.transfer_running);
}

void walk_ppi(Archive& a, MachineState& m) { a.field(m.ppi.reg); }

void walk_joystick(Archive& a, MachineState& m) {
  JoystickPorts& j = m.joy;
  // Which host controls stand behind the ports is the user's setting.
  a.skip(j.pad_map);
  // The ports are taken by reference, so that a load fills the record itself and not a copy. The
  // skipped fields stay as the user has them, while the poll state and the held lines come from
  // the file.
  for (JoystickPort& p : j.port) {
    a.skip(p.up);
    a.skip(p.down);
    a.skip(p.left);
    a.skip(p.right);
    a.skip(p.host_source);
    a.field(p.poll_request);
    a.field(p.read_countdown);
    a.field(p.source_word);
    a.field(p.held_lines);  // what a script holds, as the lines see it
    a.field(p.held_sources);
  }
  a.skip(j.pad_type);
  a.skip(j.device_count);
  a.skip(j.pc98_card_port);
}

void walk_mouse(Archive& a, MachineState& m) {
  MouseState& s = m.mouse;
  a.field(s.x);
  a.field(s.y);
  a.field(s.reported_x);
  a.field(s.reported_y);
  a.field(s.left);
  a.field(s.right);
  a.field(s.report_dx);
  a.field(s.report_dy);
  a.field(s.work_area);
}

void walk_scc(Archive& a, MachineState& m) {
  SccState& s = m.scc;
  a.field(s.a_register);
  a.field(s.b_register);
  a.field(s.a_pointer_pending);
  a.field(s.b_pointer_pending);
  a.field(s.report_index);
}

void walk_midi(Archive& a, MachineState& m) {
  MidiBoard& b = m.midi;
  a.field(b.register_group);
  a.field(b.midi_reg);
  a.field(b.output_state);  // opened or closed again after the load (midi_restore_output)
  a.field(b.tx_byte);
  a.skip(b.midi_enabled);  // the setting, while this host has an output
  // A state can be saved in the middle of a MIDI message. The bytes gathered so far and what is
  // still expected are kept, so that the rest of the message joins them after the load.
  a.field(b.out.bytes);
  a.field(b.out.collected);
  a.field(b.out.expected);
  a.field(b.out.running);
  a.field(b.out.sysex);
}

void walk_rs232c(Archive& a, MachineState& m) { a.field(m.rs232c.rs232c_mode); }

}  // namespace koru
