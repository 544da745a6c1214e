#include "cpu/mc68_ini.h"

namespace koru {

void build_line_f() {}

}  // namespace koru
