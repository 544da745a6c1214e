#pragma once
// A machine on the flat 16 MB RAM bus with nothing else attached: for tests of the CPU
// core. Code is placed with load(), executed with step().

#include <gtest/gtest.h>

#include <initializer_list>

#include "cpu/em_trap.h"
#include "cpu/mc68_exe.h"
#include "cpu/mc68_ini.h"
#include "cpu/memory.h"
#include "machine/machine_state.h"
#include "support/machine_fixture.h"

namespace koru::test {

class CpuTest : public MachineTest {
 protected:
  static constexpr uint32_t kCode = 0x1000;
  static constexpr uint32_t kStack = 0x8000;

  void SetUp() override {
    MachineTest::SetUp();
    if (flat_timing_) set_cpu_timing(CpuTiming::kFlat);
    clear_address_space();
    install_flat_ram();
    clear_trap_hooks();
    CpuState& c = machine.cpu;
    c.store_sr(0x2700);
    c.pc = kCode;
    c.regs[15] = c.ssp = kStack;
    c.usp = 0x7000;
    machine.queue.run_budget = 0xFFFFFFFF;
  }

  void TearDown() override {
    set_cpu_timing(CpuTiming::kChip);
    MachineTest::TearDown();
  }

  // The rest of the test (SetUp again included) runs with the flat cost tables of
  // earlier versions (CPUTIMING 1); the chip's costs come back after it.
  void use_flat_timing() {
    flat_timing_ = true;
    set_cpu_timing(CpuTiming::kFlat);
  }

  // Big-endian words at `address`.
  void load(uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
      store_be16(machine.ram + address, w);
      address += 2;
    }
  }
  void poke32(uint32_t address, uint32_t v) { store_be32(machine.ram + address, v); }
  void poke8(uint32_t address, uint8_t v) { machine.ram[address] = v; }
  uint32_t peek8(uint32_t address) const { return machine.ram[address]; }
  uint32_t peek16(uint32_t address) const { return load_be16(machine.ram + address); }
  uint32_t peek32(uint32_t address) const { return load_be32(machine.ram + address); }

  // Executes one instruction (or takes one exception) through the run entry, as the
  // debugger's step does; returns the cycles it took.
  uint32_t step() {
    uint32_t before = machine.queue.cycles_executed;
    machine.service_requests = 0;
    run_flags_store(kRunStop);
    run_entry(1);
    return machine.queue.cycles_executed - before;
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) step();
  }

  CpuState& cpu() { return machine.cpu; }
  uint32_t& d(int n) { return machine.cpu.regs[n]; }
  uint32_t& a(int n) { return machine.cpu.regs[8 + n]; }
  uint32_t ccr() const { return machine.cpu.sr() & 0x1F; }

 private:
  bool flat_timing_ = false;
};

}  // namespace koru::test
