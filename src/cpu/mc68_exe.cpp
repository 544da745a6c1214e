#include "cpu/mc68_exe.h"

#include "app/io_emu.h"
#include "app/machine_state.h"

namespace koru {
namespace {

// Stand-in for the instruction loop until the MC68000 core exists: every "instruction"
// takes 4 cycles, with the event-queue and stop checks of the real loop.
void instruction_loop() {
  EventQueue& q = machine.queue;
  for (;;) {
    q.cycles_executed += 4;
    if (q.cycles_executed >= q.run_budget) expire();
    uint32_t flags = run_flags_load();
    if (flags == 0) continue;
    if ((flags & 7) == 0 && (flags & kRunRtcPoll)) {
      machine.service_request = 18;
      run_flags_clear(kRunRtcPoll);
      run_flags_set(kRunService);
    }
    return;
  }
}

}  // namespace

void cpu_reset() {
  CpuState& cpu = machine.cpu;
  cpu.sr = 0x2700;
  cpu.pc = 0;
  cpu.regs[15] = cpu.usp = cpu.ssp = 0;
  machine.queue.cycles_executed = 0;
  machine.queue.run_budget = 0x7FFFFFFF;
  cpu.irq.pending = 0;
  cpu.irq.level = 0;
  cpu.irq.vector_offset = 0;
}

void run_entry(uint32_t /*mode*/) {
  CpuState& cpu = machine.cpu;
  cpu.cpu_idle = 0;
  machine.continue_slice = 1;
  for (;;) {
    if (machine.service_request == 0) {
      instruction_loop();
      if (machine.service_request == 0) break;
    }
    cpu.cpu_idle = 1;
    uint32_t go_on = service_routine();
    cpu.cpu_idle = 0;
    if (go_on == 0) break;
  }
  cpu.cpu_idle = 1;
}

}  // namespace koru
