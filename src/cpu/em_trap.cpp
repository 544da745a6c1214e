#include "cpu/em_trap.h"

namespace koru {

TrapHook iocs_hooks[256];
TrapHook iocs_prehooks[256];

void clear_trap_hooks() {
  for (TrapHook& h : iocs_hooks) h = nullptr;
  for (TrapHook& h : iocs_prehooks) h = nullptr;
}

}  // namespace koru
