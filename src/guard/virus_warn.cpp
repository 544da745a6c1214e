// The write guard's check of boot-area writes and the question it puts to the host.

#include "guard/virus_warn.h"

#include "machine/machine_state.h"
#include "platform/host.h"

namespace koru {

// A kind outside 0 to 4, negative ones included, gets the SRAM text.
std::string_view guard_text(int kind) {
  if (kind >= 0 && kind <= 3) return "フロッピーディスクのIPL領域の書き換えを検出しました";
  if (kind == kGuardHardDisk) return "ハードディスクのIPL領域の書き換えを検出しました";
  return "SRAM内の起動設定の書き換えを検出しました";
}

bool guard_check(int kind) {
  Options& o = machine.options;
  bool asked = false;
  bool allowed = true;
  // Without a host nobody can be asked, so the write is allowed.
  if (o.warnvirus != 0 && o.suppress_guard_warnings == 0 && has_host()) {
    asked = true;
    switch (host_dialogs().ask_write_guard(kind, guard_text(kind))) {
      // This write passes too, since allowed stays true; later calls skip the question.
      case GuardAnswer::kAllowAndSilence: o.suppress_guard_warnings = 1; break;
      case GuardAnswer::kRefuse: allowed = false; break;
      case GuardAnswer::kAllow: break;
    }
  }
  // Runs after the answer, so the host learns the outcome; asked tells a user's consent from a
  // default.
  if (has_host()) host_dialogs().guarded_write(kind, guard_text(kind), allowed, asked);
  return allowed;
}

}  // namespace koru
