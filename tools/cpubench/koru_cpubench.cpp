// koru-cpubench FILE: runs the MC68000 benchmark workload (a flat image loaded and started
// at 0x1000, supervisor stack at 0xF00000, result long at 0x800, STOP at the end) on the
// flat 16 MB RAM bus, through the same frame slices and with the same bookkeeping as the
// machine (execution history, opcode counts, watch test, event queue), and prints the
// instructions, cycles and rates.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/koru_dlg.h"
#include "cpu/mc68_ini.h"
#include "cpu/memory.h"
#include "host/headless/headless_host.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"

namespace {

constexpr uint32_t kLoadAddress = 0x001000;
constexpr uint32_t kStack = 0x00F00000;
constexpr uint32_t kResultAddress = 0x000800;
constexpr uint32_t kStopAddress = 0x001024;
// Results of the shipped image (1000 iterations) and of a 30-iteration build.
constexpr uint32_t kKnownResults[] = {0x434595AA, 0xAE443F08};

int usage() {
  std::fprintf(stderr, "usage: koru-cpubench FILE [--expect 0xRESULT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace koru;
  std::string file;
  bool have_expect = false;
  uint32_t expect = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc) {
      expect = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
      have_expect = true;
    } else if (file.empty()) {
      file = argv[i];
    } else {
      return usage();
    }
  }
  if (file.empty()) return usage();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "koru-cpubench: cannot open %s\n", file.c_str());
    return 1;
  }
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.empty() || image.size() > 0x100000) {
    std::fprintf(stderr, "koru-cpubench: %s is not a workload image (%zu bytes)\n", file.c_str(), image.size());
    return 1;
  }

  HeadlessHost host;
  set_host(&host);
  build_dispatch();
  construct_machine();
  set_default_options(machine.options, false);
  clear_address_space();
  install_flat_ram();
  std::memcpy(machine.ram + kLoadAddress, image.data(), image.size());
  store_be32(machine.ram + 0, kStack);
  store_be32(machine.ram + 4, kLoadAddress);

  CpuState& cpu = machine.cpu;
  cpu.store_sr(0x2700);
  cpu.regs[15] = cpu.ssp = cpu.usp = kStack;
  cpu.pc = kLoadAddress;
  machine.service_request = kServiceFrameStart;
  machine.queue.run_budget = 0xFFFFFFFF;

  // Frame slices as the loop runs them, until the workload executes its final STOP (or,
  // for a wrong emulation, far longer than the workload can take).
  constexpr uint64_t kCycleLimit = 100'000'000'000ull;
  uint64_t cycles = 0;
  auto started = std::chrono::steady_clock::now();
  while (!(cpu.attention & kAttnStopped) && machine.queue.cycles_lifetime < kCycleLimit) {
    run_frame_slice(0);
    if (machine.service_request == kServiceFrameDone) {
      machine.service_request = 0;
      run_flags_clear(kRunService);
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  advance();
  cycles = machine.queue.cycles_lifetime;

  uint64_t instructions = 0;
  for (uint32_t n : opcode_counts) instructions += n;
  uint32_t result = load_be32(machine.ram + kResultAddress);
  bool ok = false;
  if (have_expect) {
    ok = result == expect;
  } else {
    for (uint32_t known : kKnownResults) ok = ok || result == known;
  }
  bool stopped_right = cpu.pc == kStopAddress + 4;

  std::printf("instructions executed: %llu\n", static_cast<unsigned long long>(instructions));
  std::printf("emulated cycles:       %llu\n", static_cast<unsigned long long>(cycles));
  std::printf("host seconds:          %.3f\n", seconds);
  std::printf("rate:                  %.1f million instructions/s, %.1f emulated MHz\n", instructions / seconds / 1e6,
              cycles / seconds / 1e6);
  std::printf("result:                0x%08X (%s)\n", result, ok && stopped_right ? "correct" : "WRONG");
  std::printf("instructions=%llu cycles=%llu seconds=%.3f mips=%.1f emulated_mhz=%.1f result=0x%08X\n",
              static_cast<unsigned long long>(instructions), static_cast<unsigned long long>(cycles), seconds,
              instructions / seconds / 1e6, cycles / seconds / 1e6, result);
  return ok && stopped_right ? 0 : 1;
}
