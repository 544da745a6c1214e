#include "cpu/mc68_ini.h"

namespace koru {

void build_shift() {}

}  // namespace koru
