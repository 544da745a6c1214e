#pragma once
// Watches a booting system for its command prompt: the machine keeps polling the keyboard
// while the text screen shows a drive letter and ">" just left of the console's cursor
// ("A>"). The headless runner's boot benchmark and the boot tests stop there.

namespace koru {

// Starts watching (again): the prompt has not been seen.
void start_boot_watch();
void stop_boot_watch();
bool boot_prompt_seen();

// Whether the text screen shows `ch` in the console's character cell (column, row), as
// the CG ROM's 8 x 16 glyph drawn in text plane 0 or 1.
bool text_cell_shows(int column, int row, char ch);

}  // namespace koru
