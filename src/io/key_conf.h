#pragma once
// The key map: which X68000 key code each host key and character stands for, and the
// joystick pad types. Host keys are numbered as Windows virtual keys, so the key map files
// "AT2X.KEY" written for that numbering keep working unchanged.
//
// File format, one entry per line (lines of up to 255 characters; ';' or '#' begins a
// comment line; section markers are compared in any case on their first characters):
//   /sca.   v = h   host-served keyboard: virtual key h gives key code v; with bit 15 of v
//                   set, the key down leaves the character to the character message
//   /asc.   v = h   character h gives key code v (host-served keyboard and typed text)
//   /tsca.  /tasc.  the upper halves of the two tables above (never consulted)
//   /key.   v = h   hardware keyboard: virtual key h gives key code v (7 bits)
//   /pad.   n = ... pad type n (0-5): 16 groups for output bits 15 down to 0, each listing
//                   the sources that pull the bit low ('1' '2' '4' '8' the directions,
//                   'A'-'L' buttons 1-12, 'a'-'l' buttons 1-12 on odd frames, '*' none)
//   /end            ends the file
// v and h are hexadecimal; lines before the first section and lines that do not parse are
// skipped.

#include <cstdint>
#include <string_view>
#include "machine/key_map_state.h"

namespace koru {

// The tables used when there is no key map file: the keys every layout shares (cursor
// block, function keys, modifiers, Enter, Backspace, Tab, Escape, Space, letters, digits
// and the ten-key pad).
void set_builtin_key_tables(KeyMap& map);
// Program load: a new machine record starts with the built-in tables.
void install_key_map();

// What reading a key map file found.
struct KeyMapResult {
  bool old_pad_format = false;  // the pad section uses the former letters X, Y, Z
};

// Reads the text of a key map file into `map`. The four key tables are cleared first.
// The pad section defines the joystick ports' pad rows (machine.joy.pad_map); a row the
// text names starts from all ones, the others keep their entries.
KeyMapResult parse_key_map(std::string_view text, KeyMap& map);

// "AT2X.KEY" from the start folder, else from the executable's folder, into
// machine.key_map; without a file the tables stay as they are. A pad section in the
// former format is reported with a message box. Run at machine start and at every reset.
void load_key_map();

}  // namespace koru
