#pragma once
// The boot watch's record: how far a booting system has come towards its prompt.

#include <cstdint>

namespace koru {

struct BootWatch {
  uint32_t polls;  // keyboard calls since the watch started
  uint8_t seen;    // 1 once the prompt was at the console's cursor
};

}  // namespace koru
