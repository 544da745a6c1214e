#pragma once
// The machine's wiring: every device module installs what it owns into the ground floor
// (its construct step, its bus slots, its event-slot actions and services, its IOCS
// services). Run once when the program is loaded, before the first construct_machine.

namespace koru {

void install_machine_wiring();

}  // namespace koru
