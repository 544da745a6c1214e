// The configuration file: any bytes as X68.CFG are read and applied, the settings are
// written back (the file then being KORU's when its first line says so) and read again.

#include "app/load_cfg.h"
#include "base/paths.h"
#include "fuzz_support.h"

using namespace koru;
using namespace koru::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_program();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fresh_machine(false);
  write_scratch("X68.CFG", data, size);
  ProgramPaths paths = program_paths();
  paths.config_name = "X68.CFG";
  paths.image_name.clear();
  quietly([&] {
    read_config(paths);
    write_config(paths);
    read_config(paths);
  });
  return 0;
}
