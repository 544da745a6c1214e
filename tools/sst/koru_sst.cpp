// koru-sst FOLDER: runs the MC68000 single-step suite in FOLDER on a flat 16 MB RAM bus
// and reports per file and in total. A test passes when the final state (registers, SR,
// PC and the memory the suite lists) is the suite's and the instruction took the suite's
// clock cycles, apart from the cases kCycleAllowances lists. With --flat-timing the flat
// cost tables of earlier versions run, and the cycle counts are information only. TAS
// and TRAPV are reported apart: the suite's records of them are known to be unreliable.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/mc68_ini.h"
#include "host/headless/headless_host.h"
#include "sst/sst_suite.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSkipped = 77;

bool unreliable(const std::string& file) { return file.rfind("TAS.", 0) == 0 || file.rfind("TRAPV.", 0) == 0; }

// Where the machine's cycle count may differ from the suite's with the chip's timing, by
// the start of the file name and of the test's name (empty: every test of the file).
struct CycleAllowance {
  const char* file;
  const char* test;
  const char* why;
};
// Empty: every instruction, exception and address-error frame of the suite costs what the
// suite's chip spent.
constexpr std::array<CycleAllowance, 0> kCycleAllowances{};

bool cycles_may_differ(const std::string& file, const std::string& test) {
  for (const CycleAllowance& a : kCycleAllowances) {
    if (file.rfind(a.file, 0) == 0 && test.rfind(a.test, 0) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  std::string only;
  int show = 0;
  int show_cycles = 0;
  bool flat_timing = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--show" && i + 1 < argc) {
      show = std::atoi(argv[++i]);
    } else if (a == "--show-cycles" && i + 1 < argc) {
      show_cycles = std::atoi(argv[++i]);
    } else if (a == "--flat-timing") {
      flat_timing = true;
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (folder.empty()) {
      folder = a;
    } else {
      std::fprintf(stderr, "usage: koru-sst FOLDER [--only PREFIX] [--show N] [--show-cycles N] [--flat-timing]\n");
      return 2;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: koru-sst FOLDER [--only PREFIX] [--show N] [--show-cycles N] [--flat-timing]\n");
    return 2;
  }
  if (!fs::is_directory(folder)) {
    const char* require = std::getenv("KORU_REQUIRE_FIXTURES");
    std::printf("koru-sst: %s not found: the single-step suite is skipped\n", folder.c_str());
    return require && std::strcmp(require, "1") == 0 ? 1 : kSkipped;
  }

  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name.size() > 9 && name.ends_with(".json.bin") && name.rfind(only, 0) == 0) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::printf("koru-sst: no .json.bin files in %s\n", folder.c_str());
    return 1;
  }

  koru::HeadlessHost host;  // receives the "MPU HALT" message of a double fault, if any
  koru::set_host(&host);
  if (flat_timing) koru::set_cpu_timing(koru::CpuTiming::kFlat);
  koru::sst::prepare();

  long passed = 0, failed = 0, apart_passed = 0, apart_failed = 0, cycles_differ = 0, cycles_checked = 0;
  for (const std::string& file : files) {
    std::vector<koru::sst::Test> tests;
    std::string error;
    if (!koru::sst::read_file((fs::path(folder) / file).string(), tests, error)) {
      std::printf("%s: %s\n", file.c_str(), error.c_str());
      ++failed;
      continue;
    }
    koru::sst::Family family = koru::sst::family_of(file);
    long ok = 0, shown = 0, other_cycles = 0, cycles_shown = 0;
    for (const koru::sst::Test& t : tests) {
      koru::sst::Outcome outcome = koru::sst::run_test(t, family);
      if (outcome.cycles != t.cycles) {
        ++other_cycles;
        if (cycles_shown++ < show_cycles) {
          std::printf("  CYCLES %s: %u (want %u)%s\n", t.name.c_str(), outcome.cycles, t.cycles,
                      t.address_error ? " address error" : "");
        }
        if (!flat_timing && !cycles_may_differ(file, t.name)) {
          char line[64];
          std::snprintf(line, sizeof line, " cycles=%u(want %u)", outcome.cycles, t.cycles);
          outcome.diff += line;
        }
      }
      if (outcome.diff.empty()) {
        ++ok;
      } else if (shown < show) {
        std::printf("  FAIL %s:%s\n", t.name.c_str(), outcome.diff.c_str());
        ++shown;
      }
    }
    cycles_differ += other_cycles;
    cycles_checked += static_cast<long>(tests.size());
    long bad = static_cast<long>(tests.size()) - ok;
    std::string base = file.substr(0, file.size() - 9);
    if (unreliable(file)) {
      std::printf("%-16s %4ld passed, %4ld failed, %4ld other cycle counts  (unreliable in this suite: not counted)\n",
                  base.c_str(), ok, bad, other_cycles);
      apart_passed += ok;
      apart_failed += bad;
    } else {
      std::printf("%-16s %4ld passed, %4ld failed, %4ld other cycle counts\n", base.c_str(), ok, bad, other_cycles);
      passed += ok;
      failed += bad;
    }
  }
  if (apart_passed + apart_failed > 0) {
    std::printf("TAS and TRAPV: %ld passed, %ld failed (not counted)\n", apart_passed, apart_failed);
  }
  std::printf("cycle counts%s: %ld of %ld tests differ from the suite's\n",
              flat_timing ? " (flat tables, information, not compared)" : "", cycles_differ, cycles_checked);
  std::printf("%ld passed, %ld failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
