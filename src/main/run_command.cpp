#include "main/run_command.h"

#include <cstdio>

namespace koru {

int run_command(int, char**) {
  std::fprintf(stderr, "koru run: not yet\n");
  return 125;
}

}  // namespace koru
