#include "guard/virus_warn.h"

namespace koru {

// Until the guard's dialog exists every guarded write is allowed.
bool guard_check(int) { return true; }

}  // namespace koru
