#include "cpu/mc68_ini.h"

namespace koru {

void build_multiply() {}

}  // namespace koru
