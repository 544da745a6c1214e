// koru-cpubench FILE [--expect 0xRESULT]: runs the MC68000 benchmark workload (a flat image
// loaded and started at 0x1000, supervisor stack at 0xF00000, result long at 0x800, STOP at
// the end) on a flat 16 MB RAM bus with no X68000 devices, through the same frame slices and
// with the same bookkeeping as the machine (execution history, opcode counts, watch test,
// event queue), and prints the instructions, cycles and rates. The result is checked
// against --expect, or else against the expected.txt beside the image: its result=
// and instructions= lines (and their _itersN pairs) give the results of known builds, and
// the run must match one of them in both.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/koru_dlg.h"
#include "app/wiring.h"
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
// A build of the workload as expected.txt describes it: its result and instruction count.
struct KnownBuild {
  std::string name;  // "result" or "result_iters30" ...
  uint32_t result;
  uint64_t instructions;
};

// The builds listed in `path`: every "result<suffix>=0x..." line, with the
// "instructions<suffix>=N" line of the same suffix (0 when there is none). Empty when the
// file cannot be read.
std::vector<KnownBuild> read_expected(const std::string& path) {
  std::ifstream in(path);
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  std::vector<KnownBuild> builds;
  for (const auto& [key, value] : values) {
    if (!key.starts_with("result")) continue;
    std::string suffix = key.substr(6);
    KnownBuild b{key, static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0)), 0};
    auto count = values.find("instructions" + suffix);
    if (count != values.end()) b.instructions = std::strtoull(count->second.c_str(), nullptr, 10);
    builds.push_back(b);
  }
  return builds;
}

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
  install_machine_wiring();  // the frame's events come from the CRTC's services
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
  machine.service_requests = service_bit(kServiceFrameStart);
  machine.queue.run_budget = 0xFFFFFFFF;

  // Frame slices as the loop runs them, until the workload executes its final STOP (or,
  // for a wrong emulation, far longer than the workload can take).
  constexpr uint64_t kCycleLimit = 100'000'000'000ull;
  uint64_t cycles = 0;
  auto started = std::chrono::steady_clock::now();
  while (!(cpu.attention & kAttnStopped) && machine.queue.cycles_lifetime < kCycleLimit) {
    run_frame_slice(0);
    if (take_service(kServiceFrameDone)) run_flags_clear(kRunService);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  advance();
  cycles = machine.queue.cycles_lifetime;

  uint64_t instructions = 0;
  for (uint32_t n : opcode_counts) instructions += n;
  uint32_t result = load_be32(machine.ram + kResultAddress);
  bool ok = false;
  std::string verdict;
  if (have_expect) {
    ok = result == expect;
    char text[64];
    std::snprintf(text, sizeof text, "--expect 0x%08X", expect);
    verdict = text;
  } else {
    std::string expected_file = (std::filesystem::path(file).parent_path() / "expected.txt").string();
    std::vector<KnownBuild> builds = read_expected(expected_file);
    if (builds.empty()) {
      verdict = "no expected result: no " + expected_file + " and no --expect";
    } else {
      verdict = "no build in " + expected_file + " gives this result and instruction count";
      for (const KnownBuild& b : builds) {
        if (b.result == result && (b.instructions == 0 || b.instructions == instructions)) {
          ok = true;
          verdict = b.name + " of " + expected_file;
        }
      }
    }
  }
  bool stopped_right = cpu.pc == kStopAddress + 4;
  if (!stopped_right) verdict += "; the workload did not end at its STOP";

  std::printf("bus:                   flat 16 MB RAM, no X68000 devices\n");
  std::printf("instructions executed: %llu\n", static_cast<unsigned long long>(instructions));
  std::printf("emulated cycles:       %llu\n", static_cast<unsigned long long>(cycles));
  std::printf("host seconds:          %.3f\n", seconds);
  std::printf("rate:                  %.1f million instructions/s, %.1f emulated MHz\n", instructions / seconds / 1e6,
              cycles / seconds / 1e6);
  std::printf("result:                0x%08X (%s: %s)\n", result, ok && stopped_right ? "correct" : "WRONG",
              verdict.c_str());
  std::printf("instructions=%llu cycles=%llu seconds=%.3f mips=%.1f emulated_mhz=%.1f result=0x%08X\n",
              static_cast<unsigned long long>(instructions), static_cast<unsigned long long>(cycles), seconds,
              instructions / seconds / 1e6, cycles / seconds / 1e6, result);
  return ok && stopped_right ? 0 : 1;
}
