// Random instruction streams through the CPU, on the whole machine's bus (RAM, the I/O
// page and its devices, the host services of the trap hooks): the input is the code, and
// every one of the 256 exception vectors points somewhere into it, so that each fault,
// trap and interrupt runs more random code. Up to 3000 instructions a run.
//
// Input: the start registers (D0-D7, A0-A6), then 256 vector offsets (16 bits each, into
// the code), then the code itself, placed at 0x1000.

#include <cstring>

#include "cpu/memory.h"
#include "fuzz_support.h"
#include "machine/machine_state.h"

using namespace koru;
using namespace koru::fuzz;

namespace {

constexpr uint32_t kCode = 0x1000;
constexpr std::size_t kMostCode = 0x10000;
constexpr int kSteps = 3000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_program();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clear_scratch();
  fresh_machine(true);
  Input in(data, size);
  CpuState& c = machine.cpu;
  for (int r = 0; r < 15; ++r) c.regs[r] = in.u32();
  uint16_t vectors[256];
  for (uint16_t& v : vectors) v = in.u16();
  std::vector<uint8_t> code = in.bytes(kMostCode);
  if (code.empty()) code = {0x4E, 0x71};  // nop
  std::size_t span = code.size();
  std::memcpy(machine.ram + kCode, code.data(), span);
  for (int v = 0; v < 256; ++v) store_be32(machine.ram + 4 * v, kCode + ((vectors[v] % span) & ~1u));
  c.store_sr(0x2700);
  c.pc = kCode;
  c.regs[15] = c.ssp = 0x8000;
  c.usp = 0x7000;
  machine.queue.run_budget = 0xFFFFFFFF;
  quietly([] {
    for (int i = 0; i < kSteps; ++i) step();
    return 0;
  });
  return 0;
}
