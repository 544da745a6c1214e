#include "debugger/acc_break.h"

namespace koru {

// The I/O log is recorded once the debugger's logs exist.
void io_trace(uint32_t, uint32_t, uint32_t) {}

}  // namespace koru
