#pragma once
// Trap hooks: IOCS calls (TRAP #15) and the sound driver's calls (TRAP #2) that are
// served on the host instead of by the emulated ROM.
//
// The services live in their own modules (keyboard, RS-232C, disk, ADPCM), which register
// them here once at start-up; the settings then decide which registered services are in
// the live tables.

#include <cstdint>

namespace koru {

using TrapHook = void (*)();

// The live tables, indexed by the IOCS function number (the low byte of D0).
extern TrapHook iocs_hooks[256];
extern TrapHook iocs_prehooks[256];

// Registers the host service of IOCS call `number`. The RS-232C ($30-$35) and disk
// ($40-$4F) services go into the live table at once; the keyboard services ($00-$04) are
// installed by apply_key_setting and the ADPCM services ($60, $62, $64, $66) by
// apply_adpcm_hooks, so register before the settings are applied. Returns false (and
// registers nothing) for a number the host never serves.
bool register_iocs_service(uint32_t number, TrapHook service);
// The same for a prehook, called before the call is served or trapped; only $67 (ADPCM)
// is registered by a module.
bool register_iocs_prehook(uint32_t number, TrapHook prehook);

// Follows the KEY setting: with the hardware keyboard emulated (KEY non-zero) the ROM's
// keyboard calls run; otherwise the registered keyboard services serve $00-$04 and calls
// $03, $06, $07 and $0D start the status panel's refresh countdown.
void apply_key_setting();

// Installs the ADPCM services while the built-in sound library runs as the FM back-end
// and the FMPCM8 setting is 1, and removes them otherwise. Returns whether they are
// installed (the sound library bridge keeps that as its installed flag).
bool apply_adpcm_hooks(bool sound_library_runs);

// The sound library bridge's TRAP #2 service: returns true when it served the call (it
// checks its own conditions: the library running, FMPCM8 on, a PCM8 function it handles).
using TrapBridge = bool (*)();
// nullptr (the state at start) leaves every TRAP #2 to the emulated program.
void set_trap2_bridge(TrapBridge bridge);

// What runs before every IOCS call: `before_call` before every call except $01 (the
// keyboard's type-ahead, inject_next_character), `key_sense` before every $01 (its
// key_sense_polled). Installed by the keyboard at program load; none until then.
void set_keyboard_call_hooks(TrapHook before_call, TrapHook key_sense);
// Tests put a double in place of `before_call`; returns the routine it replaces.
TrapHook replace_type_ahead(TrapHook routine);

// Sees every IOCS call (its function number, before anything else happens), for the
// headless runner's boot watch; nullptr (the state at start) for none.
using IocsObserver = void (*)(uint32_t function);
void set_iocs_observer(IocsObserver observer);

// Sees every Human68k DOS call (opcodes 0xFF00-0xFFFF, given by their low byte) as the
// CPU meets it, before the line-F exception takes it to the system, with the registers
// and the stack as the program left them: `koru run` mirrors a program's console output
// from it. nullptr (the state at start) for none.
using DosObserver = void (*)(uint32_t function);
void set_dos_observer(DosObserver observer);
DosObserver dos_observer();

// Empties both tables (the conformance suite runs with no hook).
void clear_trap_hooks();

// TRAP #number, with pc past the opcode: served on the host when a hook takes the call
// (returns the instruction's cost), otherwise the TRAP exception is taken (returns its
// cycles).
uint32_t trap_instruction(uint32_t number);

}  // namespace koru
