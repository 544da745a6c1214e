#pragma once
// The bridge between the machine and the built-in sound library (FM mode 4): starting and
// stopping it with the settings, and the PCM8 driver's calls on TRAP #2 and the ROM's
// ADPCM calls, which the library's eight voices serve while FMPCM8 is on.

#include <cstdint>

namespace koru {

// Starts the library with FMSAMPLE, FMVOL and FMREV and gives it the OPM register image;
// false when it cannot start.
bool sound_library_start();
// True while the running library's output rate is the one FMSAMPLE asks for.
bool sound_library_matches_settings();
// Silences every voice and stops the library.
void sound_library_stop();
// Machine reset: the chips go silent, the library keeps running.
void sound_library_reset();
// Installs or removes the TRAP #2 and IOCS ADPCM services by the running back-end and
// FMPCM8.
void sound_library_install_calls();

// The PC-9801 card (FM 3): there is none on this platform; reports it.
void opn_probe();

}  // namespace koru
