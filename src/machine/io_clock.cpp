#include "machine/io_clock.h"

#include <atomic>

#include "cpu/mc68_etc.h"
#include "machine/machine_state.h"
#include "sound/io_fm.h"

namespace koru {

const char* const kSlotLabels[kSlotCount] = {
    "mfp 0: RTC alarm",
    "mfp 1: expower on",
    "mfp 2: power sw",
    "mfp 3: FM int",
    "mfp 4: timer D",
    "mfp 5: timer C",
    "mfp 6: V-DISP",
    "mfp 7: no use",
    "mfp 8: USART timerB",
    "mfp 9: key transmit err",
    "mfp10: key transmit empty",
    "mfp11: key recieve err",
    "mfp12: key recieve full",
    "mfp13: V-DISP timerA",
    "mfp14: RAST irq",
    "mfp15: H-SYNC",
    "int 0:",
    "int 1: FDC,FDD,HDD,PRT",
    "int 2: exp slot",
    "int 3: DMAC",
    "int 4: exp slot",
    "int 5: scc",
    "int 6: MFP",
    "int 7: NMI",
    "vsync:",
    "/vsync:",
    "FM_TA",
    "FM_TB",
    "VDISP",
    "VBLANK",
};

void schedule(int slot, int64_t delay) {
  advance();
  if (slot >= 0) machine.queue.slot[slot] = delay;
  pick_next();
}

void advance() {
  EventQueue& q = machine.queue;
  uint32_t ran = executed_cycles(q);
  for (int i = 0; i < kSlotCount; ++i) {
    int64_t c = q.slot[i];
    if (c <= 0) continue;
    // An expired slot stays pending with the tiny countdown i + 1, so that slots expiring
    // in the same step are served one after the other, lowest index first.
    q.slot[i] = c > ran ? c - ran : i + 1;
  }
  q.cycles_total += ran;
  std::atomic_ref<uint32_t>(q.cycles_since_tick).fetch_add(ran, std::memory_order_relaxed);
  q.cycles_lifetime += ran;
  q.cycles_executed = 0;
  q.cpu_armed = q.cpu_left;  // a running countdown goes on from here
}

void pick_next() {
  EventQueue& q = machine.queue;
  stop_countdown(q);  // the CPU takes the new budget at its next look at the loop
  int best = -1;
  for (int i = 0; i < kSlotCount; ++i) {
    if (q.slot[i] > 0 && (best < 0 || q.slot[i] < q.slot[best])) best = i;
  }
  if (best < 0) {
    q.run_budget = 0xFFFFFFFF;
    return;
  }
  q.run_budget = static_cast<uint32_t>(q.slot[best]);
  q.next_slot = static_cast<uint32_t>(best);
}

void reset_slots() {
  // The frame and raster timing (6, 14, 15, 24, 25, 28, 29) keeps running through a reset.
  static constexpr int kCleared[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 26, 27};
  for (int i : kCleared) machine.queue.slot[i] = 0;
  // Re-pick as well: the CPU reset leaves no budget, and the frame timing must go on.
  schedule(-1, 0);
}

void expire() {
  uint32_t n = machine.queue.next_slot;
  if (n < 16) {
    if (n != 7) raise_mfp_channel(n);
    return;
  }
  switch (n) {
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23: raise_level(n - 16); return;
    case kSlotVSync: post_service(5); return;
    case kSlotVSyncEnd: post_service(14); return;
    case kSlotVDispStart: post_service(23); return;
    case kSlotVDispEnd: post_service(24); return;
    case kSlotFmTimerA: fm_timer_overflow(0); return;
    case kSlotFmTimerB: fm_timer_overflow(1); return;
    default: return;  // slot 16
  }
}

}  // namespace koru
