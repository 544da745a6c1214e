// The IOCS disk calls $40-$4F with registers from the input, issued by TRAP #15 on the
// CPU: against a short raw floppy image, a DIM image's copy, a hard-disk unit and units
// that do not exist, with buffers anywhere in the address space.
//
// Input: per call, the call's number, D1 (a unit word from a table, or the input's), D2,
// D3 and A1; up to 24 calls.

#include "cpu/memory.h"
#include "fuzz_support.h"
#include "machine/machine_state.h"
#include "storage/disk_image.h"

using namespace koru;
using namespace koru::fuzz;

namespace {

constexpr uint32_t kCode = 0x1000;
const uint32_t kUnits[] = {0x9000, 0x9100, 0x9200, 0x9300, 0x8000, 0x8100, 0x8F00, 0x0100, 0x90FF, 0xA000};

std::vector<uint8_t> pattern(std::size_t n) {
  std::vector<uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 1024);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_program();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clear_scratch();
  fresh_machine(true);
  machine.options.eject = 1;
  insert_image(0, write_scratch("a.xdf", pattern(40 * 1024)));
  std::vector<uint8_t> dim(256 + 2 * 7680, 0x33);
  dim[0] = 2;
  dim[1] = dim[2] = 1;
  insert_image(1, write_scratch("b.dim", dim));
  write_scratch("hd0.hdf", pattern(64 * 256));
  Input in(data, size);
  for (int i = 0; i < 24 && !in.empty(); ++i) {
    uint8_t number = in.u8();
    uint8_t unit = in.u8();
    CpuState& c = machine.cpu;
    c.regs[0] = 0x40 + (number & 0x0F);
    c.regs[1] = unit & 0x80 ? in.u32() : kUnits[unit % std::size(kUnits)];
    c.regs[2] = in.u32();
    // Counts mostly of a few sectors, sometimes anything.
    c.regs[3] = number & 0x80 ? in.u32() : in.u16();
    c.regs[9] = in.u32();
    c.store_sr(0x2700);
    c.pc = kCode;
    c.regs[15] = c.ssp = 0x8000;
    store_be16(machine.ram + kCode, 0x4E4F);  // trap #15
    store_be16(machine.ram + kCode + 2, 0x60FE);
    step();
  }
  remove_temporary_images();
  return 0;
}
