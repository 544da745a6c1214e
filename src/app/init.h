#pragma once
// Machine start-up, reset and shutdown.

namespace koru {

// Loads the ROM images and SRAM, allocates main memory, installs the memory map, resets
// every device and posts the first frame start. Returns 0, or -1 after a message.
int machine_startup();
void machine_shutdown();
// The reset command, the double-fault halt and start-up: CPU and device resets.
void machine_reset();
// What else a machine reset clears, installed from above the machine (the debugger's I/O
// log); the steps run at the end of machine_reset, in the order added.
void add_reset_step(void (*step)());
// The ROM images loaded again as start-up loads them, the FONT file over the CG ROM (the
// settings sheet's font choice). False when an image is missing; the machine keeps what
// it had of that one.
bool reload_rom_images();

}  // namespace koru
