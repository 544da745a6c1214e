// Saved states: a state file from elsewhere is outside input. Any bytes are offered as a
// whole file, or a real state of a fresh machine has one section's body replaced or
// patched by the input and is encoded again (so that the checksum and the compression
// let the damage reach the section's reader). A refused load must leave the record as it
// was; a load that is taken must leave a machine that saves again.

#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "machine/machine_state.h"
#include "state/save_state.h"
#include "state/state_file.h"

using namespace koru;
using namespace koru::fuzz;

namespace {

StateFile g_base;
std::unique_ptr<MachineState> g_before;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_program();
  fresh_machine(true);
  std::string why;
  std::vector<uint8_t> bytes = make_state(why);
  if (bytes.empty() || !decode_state_file(bytes, g_base, why)) std::abort();
  g_before = std::make_unique<MachineState>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fresh_machine(true);
  Input in(data, size);
  std::vector<uint8_t> bytes;
  uint8_t mode = in.u8() % 3;
  if (mode == 0) {
    bytes = in.rest();
  } else {
    StateFile f = g_base;
    StateSection& s = f.sections[in.u8() % f.sections.size()];
    if (mode == 1) {
      s.body = in.rest();
    } else {
      while (in.left() >= 3 && !s.body.empty()) {
        uint16_t at = in.u16();
        s.body[at % s.body.size()] = in.u8();
      }
    }
    bytes = encode_state_file(f);
  }
  std::memcpy(static_cast<void*>(g_before.get()), &machine, sizeof machine);
  StateDiskCheck disks;
  disks.accept = [](const std::string&) { return false; };
  StateLoadReport report;
  std::string why;
  bool loaded = quietly([&] { return load_state_bytes(bytes, disks, report, why); });
  if (!loaded && std::memcmp(g_before.get(), &machine, sizeof machine) != 0) std::abort();
  if (loaded && quietly([&] { return make_state(why); }).empty()) std::abort();
  return 0;
}
