#include "cpu/mc68_ini.h"

namespace koru {

void build_arithmetic() {}

}  // namespace koru
