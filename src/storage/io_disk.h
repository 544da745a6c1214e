#pragma once
// The four floppy drives: which image each one holds and the state the disk calls and the
// status panel share. Only the fields the configuration needs are used so far.

#include <cstdint>

#include "base/fixed_string.h"
#include "machine/floppy_state.h"

namespace koru {

// Before the configuration is read: every drive counts as holding a disk until its first
// call finds out, and the hard disk's lamp is off. The image names are kept.
void reset_drives();

}  // namespace koru
