#pragma once
// The FM back-ends behind the OPM port: the built-in sound library (FM 4), an OPL chip
// through AdPlug (FM 1 and 2), or none (FM 0, and FM 3: no PC-98 card is ever found). The
// port chooses one when the settings are applied (select_fm_backend) and hands it every
// register write and status read; the timers stay the port's own.

#include <cstdint>

#include "machine/options.h"

namespace koru {

struct FmBackend {
  void (*write)(uint32_t reg, uint8_t value);  // one register write
  uint8_t (*status)();                         // what the back-end shows in the status (busy, bit 7)
  void (*reset)();                             // machine reset: its chips go silent
  void (*stop)();                              // silences and releases it
  void (*sync)();                              // its output up to now, to the host
  void (*csm)();                               // timer A's overflow with CSM on: the key-ons
};

// The back-end that runs (FmBackendKind in Opm::fm_mode).
const FmBackend& fm_backend();

}  // namespace koru
