// The service routine: the frame start and frame done work, and the dispatch of every
// service request to the steps the devices installed.

#include "machine/io_emu.h"

#include <cassert>

#include "machine/machine_state.h"

namespace koru {
namespace {

constexpr int kStepsPerService = 4;

struct ServiceSteps {
  ServiceStep step[kStepsPerService];
  int count;
};
ServiceSteps g_services[kServiceCodes];

// Steps run in the order they were installed; a code with none installed does nothing.
void run_steps(uint32_t code) {
  const ServiceSteps& s = g_services[code];
  for (int i = 0; i < s.count; ++i) s.step[i]();
}

void frame_start() {
  EventQueue& q = machine.queue;
  ++machine.frame_count;
  q.cycle_base = std::atomic_ref<uint32_t>(q.target_cycle_base).load(std::memory_order_relaxed);
  schedule(kSlotVSync, q.cycle_base);
  run_steps(kServiceFrameStart);
  // Cleared last, because schedule() goes through advance(), which adds the cycles just run to the
  // total of the frame that ended.
  q.cycles_total = 0;
}

void frame_done() {
  run_steps(kServiceVDispEnd);
  machine.continue_slice = 0;
  // service_routine() masks this request out, so it stays pending after the loop that the cleared
  // continue_slice ends.
  post_service(kServiceFrameDone);
  // A delay of 0 disarms the slot; otherwise advance() would keep it due at countdown 30 (29 + 1)
  // and it would be served again.
  schedule(kSlotVDispEnd, 0);
}

void serve(uint32_t code) {
  switch (code) {
    // Slot -1 changes no countdown: cycles are accounted and the nearest event is picked anew.
    case kServiceRepick: schedule(-1, 0); return;
    case kServiceFrameStart: frame_start(); return;
    case kServiceNmi:
      if (machine.options.nmidebug) {
        run_flags_store(kRunStop | kRunLeave);
      } else {
        schedule(kSlotNmi, 1);
      }
      return;
    case kServicePower: schedule(kSlotPowerSwitch, 1); return;
    case kServiceVDispEnd: frame_done(); return;
    default: run_steps(code); return;
  }
}

}  // namespace

void install_service(uint32_t code, ServiceStep step) {
  assert(code < kServiceCodes && code != kServiceFrameDone);
  ServiceSteps& s = g_services[code];
  for (int i = 0; i < s.count; ++i) {
    if (s.step[i] == step) return;  // installing twice changes nothing
  }
  assert(s.count < kStepsPerService && "more steps for one service than room");
  s.step[s.count++] = step;
}

uint32_t service_routine() {
  run_flags_clear(kRunService);
  machine.continue_slice = 1;
  constexpr uint32_t kServed = ~service_bit(kServiceFrameDone);
  while (machine.continue_slice && (machine.service_requests & kServed)) {
    uint32_t pending = machine.service_requests & kServed;
    // The lowest code goes first: pending 0b1010 gives 1, then 3. The loop condition rules out 0,
    // for which the builtin is undefined.
    uint32_t code = static_cast<uint32_t>(__builtin_ctz(pending));
    // Cleared before serving, so a step can post its own code again without losing it.
    machine.service_requests &= ~service_bit(code);
    serve(code);
  }
  return machine.continue_slice;
}

}  // namespace koru
