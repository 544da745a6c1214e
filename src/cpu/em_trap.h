#pragma once
// Trap hooks: IOCS calls (TRAP #15) and the sound driver's calls (TRAP #2) that are
// served on the host instead of by the emulated ROM.

#include <cstdint>

namespace koru {

using TrapHook = void (*)();

extern TrapHook iocs_hooks[256];
extern TrapHook iocs_prehooks[256];

// Empties both tables (the conformance suite runs with no hook).
void clear_trap_hooks();

// TRAP #number, with pc past the opcode: served on the host when a hook takes the call
// (returns the instruction's cost), otherwise the TRAP exception is taken (throws).
uint32_t trap_instruction(uint32_t number);

}  // namespace koru
