#pragma once
// The debugger's access watches and logs: the I/O access log fed by the I/O page.

#include <cstdint>

namespace koru {

enum IoAccessKind : uint32_t {
  kIoRead8 = 1,
  kIoRead16 = 2,
  kIoRead32 = 3,
  kIoWrite8 = 4,
  kIoWrite16 = 5,
  kIoWrite32 = 6,
};

// Called after every access through the I/O page.
void io_trace(uint32_t kind, uint32_t address, uint32_t value);

}  // namespace koru
