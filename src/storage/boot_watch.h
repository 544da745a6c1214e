#pragma once
// Watches a booting system for its command prompt: the shell has printed a line ending in
// ">" (through the IOCS character output) and then keeps polling the keyboard for input. The
// headless runner's boot benchmark and the boot tests stop there.

namespace koru {

// Starts watching (again): the prompt has not been seen.
void start_boot_watch();
void stop_boot_watch();
bool boot_prompt_seen();

}  // namespace koru
