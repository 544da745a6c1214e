#pragma once
// Reader and runner of the MC68000 single-step suite: one instruction per test, with the
// state before and after it.

#include <cstdint>
#include <string>
#include <vector>

namespace koru::sst {

struct CpuSnapshot {
  uint32_t d[8];
  uint32_t a[7];
  uint32_t usp;
  uint32_t ssp;
  uint32_t sr;
  uint32_t pc;                                     // prefetch address: the instruction starts at pc - 4
  std::vector<std::pair<uint32_t, uint16_t>> ram;  // words at even addresses
};

struct Test {
  std::string name;
  CpuSnapshot initial;
  CpuSnapshot final;
  bool address_error = false;  // the reference took an address error (transaction kind 4 or 5)
  uint32_t cycles = 0;         // the reference's clock cycles for the instruction
};

// Reads a whole file; false with a message when it is not a suite file.
bool read_file(const std::string& path, std::vector<Test>& tests, std::string& error);

// Allowances for the flags the MC68000 manual leaves undefined, by instruction family.
enum class Family { kPlain, kDivide, kDecimal, kChk };
Family family_of(const std::string& file_name);

// What one test gave: the differences of the final state (empty when it passed) and the
// clock cycles the machine's cost tables charged.
struct Outcome {
  std::string diff;
  uint32_t cycles;
};

// Runs one test on the flat bus and compares the final state: registers, SR, PC and the
// memory words the suite lists. The caller compares the cycle counts.
Outcome run_test(const Test& t, Family family);

// Prepares the CPU core for the suite: flat 16 MB RAM, trap hooks and the FPU off.
void prepare();

}  // namespace koru::sst
