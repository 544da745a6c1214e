#include "debugger/mc68_dis.h"

#include "cpu/mc68_ini.h"

namespace koru {

void attach_disassemblers() {}

}  // namespace koru
