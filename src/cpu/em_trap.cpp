// The trap hook tables: IOCS calls (TRAP #15) and the sound driver's calls (TRAP #2)
// served on the host, the host-call record, and the type-ahead behind the keyboard calls.

#include "cpu/em_trap.h"

#include "cpu/mc68_etc.h"
#include "machine/machine_state.h"
#include "platform/front_end.h"

namespace koru {

TrapHook iocs_hooks[256];
TrapHook iocs_prehooks[256];

namespace {

// A call served on the host costs what the ROM's dispatch would roughly have taken.
constexpr uint32_t kHostCallCost = 78;
constexpr uint32_t kIocsTrap = 15;
constexpr uint32_t kSoundTrap = 2;
constexpr uint32_t kKeySense = 0x01;
constexpr uint32_t kAdpcmPrehook = 0x67;
constexpr uint32_t kPanelRefreshFrames = 2;

// Which setting decides whether a host service is in the live table.
enum class Row { kNone, kKeyboard, kAlways, kAdpcm };

Row service_row(uint32_t f) {
  if (f <= 0x04) return Row::kKeyboard;
  if (f >= 0x30 && f <= 0x35) return Row::kAlways;  // RS-232C
  if (f >= 0x40 && f <= 0x4F) return Row::kAlways;  // disk
  if (f == 0x60 || f == 0x62 || f == 0x64 || f == 0x66) return Row::kAdpcm;
  return Row::kNone;
}

// Everything the modules registered, installed or not.
TrapHook g_services[256];
TrapHook g_adpcm_prehook;
TrapBridge g_trap2_bridge;
TrapHook g_type_ahead = nullptr;
TrapHook g_key_sense = nullptr;
IocsObserver g_observer;
DosObserver g_dos_observer;

// Calls that change the LEDs or the keyboard mode: the status panel shows them two
// frames later.
void start_panel_refresh() { request_panel_refresh(kPanelRefreshFrames); }

bool refreshes_panel(uint32_t f) { return f == 0x03 || f == 0x06 || f == 0x07 || f == 0x0D; }

// A second history entry after the TRAP's own: the call, with the pc it returns to.
void record_host_call(uint32_t function) {
  CpuState& c = machine.cpu;
  record_trace(c, kTraceHostCall, c.pc, function, 0);
}

uint32_t iocs_call() {
  uint32_t f = machine.cpu.regs[0] & 0xFF;
  if (g_observer) g_observer(f);
  if (TrapHook prehook = iocs_prehooks[f]) prehook();
  TrapHook hook = iocs_hooks[f];
  // Key sense is polled in tight loops; typed text advances with every other call, and
  // with a long run of polls, which shows the program waiting for a key.
  if (f != kKeySense) {
    if (g_type_ahead) g_type_ahead();
  } else if (g_key_sense) {
    g_key_sense();
  }
  if (hook == nullptr) return enter_exception(kVectorTrap0 + 4 * kIocsTrap);
  hook();
  // A hook may add cycles to cycles_executed: the countdown starts again from the sum.
  stop_countdown(machine.queue);
  record_host_call(f);
  return kHostCallCost;
}

}  // namespace

bool register_iocs_service(uint32_t number, TrapHook service) {
  if (number > 0xFF) return false;
  Row row = service_row(number);
  if (row == Row::kNone) return false;
  g_services[number] = service;
  if (row == Row::kAlways) iocs_hooks[number] = service;
  return true;
}

bool register_iocs_prehook(uint32_t number, TrapHook prehook) {
  if (number != kAdpcmPrehook) return false;
  g_adpcm_prehook = prehook;
  return true;
}

void apply_key_setting() {
  bool host_keyboard = machine.options.key == 0;
  for (uint32_t f = 0x00; f <= 0x07; ++f) {
    iocs_hooks[f] = host_keyboard && service_row(f) == Row::kKeyboard ? g_services[f] : nullptr;
  }
  for (uint32_t f = 0x00; f <= 0x0F; ++f) {
    iocs_prehooks[f] = host_keyboard && refreshes_panel(f) ? start_panel_refresh : nullptr;
  }
}

bool apply_adpcm_hooks(bool sound_library_runs) {
  bool on = sound_library_runs && machine.options.fmpcm8 == 1;
  for (uint32_t f = 0x60; f <= 0x66; ++f) {
    iocs_hooks[f] = on && service_row(f) == Row::kAdpcm ? g_services[f] : nullptr;
  }
  iocs_prehooks[kAdpcmPrehook] = on ? g_adpcm_prehook : nullptr;
  return on;
}

void set_trap2_bridge(TrapBridge bridge) { g_trap2_bridge = bridge; }

void set_iocs_observer(IocsObserver observer) { g_observer = observer; }

void set_dos_observer(DosObserver observer) { g_dos_observer = observer; }

DosObserver dos_observer() { return g_dos_observer; }

void set_keyboard_call_hooks(TrapHook before_call, TrapHook key_sense) {
  g_type_ahead = before_call;
  g_key_sense = key_sense;
}

TrapHook replace_type_ahead(TrapHook routine) {
  TrapHook previous = g_type_ahead;
  g_type_ahead = routine;
  return previous;
}

uint32_t trap_instruction(uint32_t number) {
  if (number == kIocsTrap) return iocs_call();
  if (number == kSoundTrap && g_trap2_bridge != nullptr && g_trap2_bridge()) return kHostCallCost;
  return enter_exception(kVectorTrap0 + 4 * number);
}

void clear_trap_hooks() {
  for (TrapHook& h : iocs_hooks) h = nullptr;
  for (TrapHook& h : iocs_prehooks) h = nullptr;
}

}  // namespace koru
