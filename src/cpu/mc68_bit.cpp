#include "cpu/mc68_ini.h"

namespace koru {

void build_bit() {}

}  // namespace koru
