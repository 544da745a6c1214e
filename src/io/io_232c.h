#pragma once
// The RS-232C port, served at the level of the IOCS calls $30-$35 with no host serial
// port behind it: nothing is ever received, and what is sent is dropped.

#include <cstdint>
#include "machine/rs232c_state.h"

namespace koru {

// Registers the six services with the trap hooks (once, at program load).
void register_rs232c_services();

}  // namespace koru
