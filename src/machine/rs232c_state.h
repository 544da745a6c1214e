#pragma once
// The RS-232C port's record.

#include <cstdint>

namespace koru {

struct Rs232cPort {
  uint32_t rs232c_mode;  // the last mode set with SET232C; kept across machine resets
};

}  // namespace koru
