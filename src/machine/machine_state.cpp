// The machine record and construct_machine, which gives it its start state.

#include "machine/machine_state.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace koru {

MachineState machine;

namespace {
constexpr int kMaxConstructSteps = 8;
void (*g_construct_steps[kMaxConstructSteps])() = {};
int g_construct_step_count = 0;
}  // namespace

void add_construct_step(void (*step)()) {
  for (int i = 0; i < g_construct_step_count; ++i) {
    if (g_construct_steps[i] == step) return;  // installing twice changes nothing
  }
  assert(g_construct_step_count < kMaxConstructSteps && "more construct steps than room");
  g_construct_steps[g_construct_step_count++] = step;
}

static_assert(std::is_trivially_copyable_v<MachineState>, "the machine record is cleared with memset");

void construct_machine() {
  std::memset(&machine, 0, sizeof machine);
  TimerState& t = machine.timer;
  t.pacer.fast_period_us = 1;
  t.pacer.frame_duration = 18000;
  CpuState& cpu = machine.cpu;
  cpu.exception_in_progress = 256;
  cpu.cpu_idle = 1;
  // The step to the next history slot wraps within the ring's 64 KB only at a multiple of
  // its size: a toolchain that ignored the alignment would have the history run over the
  // record.
  if (reinterpret_cast<uintptr_t>(cpu.trace_ring) % kTraceRingBytes != 0) std::abort();
  for (TraceSlot& s : cpu.trace_ring) s.code = kTraceCodeUnwritten;
  cpu.trace_cur = &cpu.trace_ring[kTraceRingMask];  // the first instruction opens slot 0
  machine.queue.cycle_base = 181818;
  machine.queue.target_cycle_base = 181818;
  for (int i = 0; i < g_construct_step_count; ++i) g_construct_steps[i]();
}

}  // namespace koru
