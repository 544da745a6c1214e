#include "cpu/mc68_etc.h"

#include "app/machine_state.h"
#include "io/io_dma.h"
#include "io/io_mfp.h"

namespace koru {
namespace {

CpuState& cpu() { return machine.cpu; }

uint32_t interrupt_mask() { return (cpu().sr >> 8) & 7; }

uint32_t level_vector(uint32_t level) {
  switch (level) {
    case 2: return 66;
    case 3: return dmac_interrupt_vector() & 0xFF;
    case 4: return 142;
    case 5: return 84;
    default: return 24 + level;  // autovectors for levels 1 and 7
  }
}

void post_level(uint32_t level) {
  cpu().irq.request_mask &= ~(1u << (16 + level));
  set_pending(level_vector(level), level);
}

}  // namespace

void set_pending(uint32_t vector, uint32_t level) {
  IntRequest& irq = cpu().irq;
  irq.pending = 1;
  irq.vector_offset = vector * 4;
  irq.level = level;
  cpu().attention |= kAttnPending;
}

void raise_level(uint32_t level) {
  cpu().irq.request_mask |= 1u << (16 + level);
  machine.queue.slot[16 + level] = 0;
  post_service(2);
  schedule(-1, 0);
  if (level == 7 || interrupt_mask() < level) evaluate_interrupts();
}

void raise_mfp_channel(uint32_t channel) {
  cpu().irq.request_mask |= (1u << channel) | (1u << 22);
  machine.queue.slot[channel] = 0;
  post_service(2);
  schedule(-1, 0);
  switch (channel) {
    case kSlotTimerD: rearm_timer_d(RearmCause::kExpiry); break;
    case kSlotTimerC: rearm_timer_c(RearmCause::kExpiry); break;
    case kSlotKeyReceive: machine.service_request = 17; break;
    case kSlotRasterIrq: machine.service_request = 25; break;
    default: break;
  }
  evaluate_interrupts();
}

void evaluate_interrupts() {
  uint32_t& mask = cpu().irq.request_mask;
  if (mask == 0) return;
  if (mask & (1u << 23)) {  // level 7 ignores the interrupt mask
    post_level(7);
    return;
  }
  uint32_t level_mask = interrupt_mask();
  if (level_mask >= 6) return;
  if (mask & (1u << 22)) {
    bool raised = accept_interrupt();
    if ((mask & 0xFFFF) == 0) mask &= ~(1u << 22);
    if (raised) return;
  }
  for (uint32_t level = 5; level >= 1; --level) {
    if (level_mask >= level) return;
    if (mask & (1u << (16 + level))) {
      post_level(level);
      return;
    }
  }
}

}  // namespace koru
