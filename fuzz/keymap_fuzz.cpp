// The key map file AT2X.KEY: any text is read into the machine's key tables and pad rows,
// then every host key and character is looked up through them.

#include "fuzz_support.h"
#include "io/key_conf.h"
#include "machine/machine_state.h"

using namespace koru;
using namespace koru::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_program();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fresh_machine(false);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  parse_key_map(text, machine.key_map);
  // The same text from the start folder, as a machine start reads it.
  write_scratch("AT2X.KEY", data, size);
  quietly([] { load_key_map(); });
  return 0;
}
