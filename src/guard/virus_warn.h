#pragma once
// The boot-area write guard: asks the user before a program rewrites a boot sector or
// the SRAM boot setting.

namespace koru {

enum GuardKind : int {
  kGuardSramBoot = 5,
};

// True when the write may proceed.
bool guard_check(int kind);

}  // namespace koru
