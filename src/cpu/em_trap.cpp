#include "cpu/em_trap.h"

#include "cpu/mc68_etc.h"

namespace koru {

TrapHook iocs_hooks[256];
TrapHook iocs_prehooks[256];

uint32_t trap_instruction(uint32_t number) { take_exception(kVectorTrap0 + 4 * number); }

void clear_trap_hooks() {
  for (TrapHook& h : iocs_hooks) h = nullptr;
  for (TrapHook& h : iocs_prehooks) h = nullptr;
}

}  // namespace koru
