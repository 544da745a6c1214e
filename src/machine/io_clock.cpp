// The slot table and the event queue's operations: schedule, advance, pick_next, expire,
// reset_slots, and the host tick.

#include "machine/io_clock.h"

#include <atomic>

#include "machine/io_emu.h"
#include "machine/machine_state.h"
#include "machine/mfp_state.h"

namespace koru {

namespace {
constexpr bool kClear = false;  // the countdown is cleared by a machine reset
constexpr bool kKeep = true;    // frame and raster timing runs on through a reset
constexpr SlotAction kNone = SlotAction::kNone;
constexpr SlotAction kMfp = SlotAction::kMfpChannel;
constexpr SlotAction kLevel = SlotAction::kLevel;
constexpr SlotAction kService = SlotAction::kService;
constexpr SlotAction kFmTimer = SlotAction::kFmTimer;
constexpr SlotAction kAdpcm = SlotAction::kAdpcm;
}  // namespace

// clang-format off
constexpr SlotEntry kSlotTable[kSlotCount] = {
    // slot                label                        action    argument                      reset
    {kSlotRtcAlarm,         "mfp 0: RTC alarm",          kMfp,     kMfpChannelRtcAlarm,          kClear},  // the RTC's alarm
    {kSlotExpowerOn,        "mfp 1: expower on",         kMfp,     kMfpChannelExpowerOn,         kClear},  // never armed
    {kSlotPowerSwitch,      "mfp 2: power sw",           kMfp,     kMfpChannelPowerSwitch,       kClear},  // the power command
    {kSlotFmInt,            "mfp 3: FM int",             kMfp,     kMfpChannelFmInt,             kClear},  // an FM timer's interrupt
    {kSlotTimerD,           "mfp 4: timer D",            kMfp,     kMfpChannelTimerD,            kClear},  // then timer D reloads
    {kSlotTimerC,           "mfp 5: timer C",            kMfp,     kMfpChannelTimerC,            kClear},  // then timer C reloads
    {kSlotVDisp,            "mfp 6: V-DISP",             kMfp,     kMfpChannelVDisp,             kKeep},   // a V-DISP edge
    {kSlotAdpcm,            "mfp 7: no use",             kAdpcm,   0,                            kClear},  // the ADPCM wants a byte
    {kSlotUsartTimerB,      "mfp 8: USART timerB",       kMfp,     kMfpChannelUsartTimerB,       kClear},  // never armed
    {kSlotKeyTransmitError, "mfp 9: key transmit err",   kMfp,     kMfpChannelKeyTransmitError,  kClear},  // never armed
    {kSlotKeyTransmitEmpty, "mfp10: key transmit empty", kMfp,     kMfpChannelKeyTransmitEmpty,  kClear},  // never armed
    {kSlotKeyReceiveError,  "mfp11: key recieve err",    kMfp,     kMfpChannelKeyReceiveError,   kClear},  // never armed
    {kSlotKeyReceive,       "mfp12: key recieve full",   kMfp,     kMfpChannelKeyReceiveFull,    kClear},  // then the keyboard service
    {kSlotTimerA,           "mfp13: V-DISP timerA",      kMfp,     kMfpChannelTimerA,            kClear},  // timer A
    {kSlotRasterIrq,        "mfp14: RAST irq",           kMfp,     kMfpChannelRaster,            kKeep},   // then the raster service
    {kSlotHSync,            "mfp15: H-SYNC",             kMfp,     kMfpChannelHSync,             kKeep},   // never armed
    {kSlotLevel0,           "int 0:",                    kNone,    0,                            kClear},
    {kSlotIoController,     "int 1: FDC,FDD,HDD,PRT",    kLevel,   1,                            kClear},  // never armed
    {kSlotExpansion2,       "int 2: exp slot",           kLevel,   2,                            kClear},  // never armed
    {kSlotDmac,             "int 3: DMAC",               kLevel,   3,                            kClear},  // a DMA transfer ends
    {kSlotMidi,             "int 4: exp slot",           kLevel,   4,                            kClear},  // the MIDI board's timer
    {kSlotScc,              "int 5: scc",                kLevel,   5,                            kClear},  // the mouse, through its service
    {kSlotMfpLevel,         "int 6: MFP",                kLevel,   6,                            kClear},  // never armed
    {kSlotNmi,              "int 7: NMI",                kLevel,   7,                            kClear},  // the NMI command, through its service
    {kSlotVSync,            "vsync:",                    kService, kServiceFrameStart,           kKeep},   // the next frame starts
    {kSlotVSyncEnd,         "/vsync:",                   kService, kServiceVSyncEnd,             kKeep},   // vertical sync ends
    {kSlotFmTimerA,         "FM_TA",                     kFmTimer, 0,                            kClear},  // FM timer A overflows
    {kSlotFmTimerB,         "FM_TB",                     kFmTimer, 1,                            kClear},  // FM timer B overflows
    {kSlotVDispStart,       "VDISP",                     kService, kServiceVDispStart,           kKeep},   // vertical display starts
    {kSlotVDispEnd,         "VBLANK",                    kService, kServiceVDispEnd,             kKeep},   // vertical display ends: the frame is done
};
// clang-format on

namespace {
// The rows are in slot order, and slot n (0-15) requests MFP channel n.
constexpr bool table_in_order() {
  for (int i = 0; i < kSlotCount; ++i) {
    if (kSlotTable[i].slot != i) return false;
    if (kSlotTable[i].action == SlotAction::kMfpChannel && kSlotTable[i].arg != static_cast<uint32_t>(i)) return false;
    if (kSlotTable[i].action == SlotAction::kLevel && kSlotTable[i].arg != static_cast<uint32_t>(i - kSlotLevel0)) {
      return false;
    }
  }
  return true;
}
static_assert(table_in_order());
}  // namespace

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
  // A due host tick waits behind every due slot.
  if (q.host_tick > 0) q.host_tick = q.host_tick > ran ? q.host_tick - ran : kSlotCount + 1;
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
  if (q.host_tick > 0 && (best < 0 || q.host_tick < q.slot[best])) {
    q.run_budget = static_cast<uint32_t>(q.host_tick < 0xFFFFFFFF ? q.host_tick : 0xFFFFFFFF);
    q.next_slot = kHostTickSlot;
    return;
  }
  if (best < 0) {
    q.run_budget = 0xFFFFFFFF;
    return;
  }
  q.run_budget = static_cast<uint32_t>(q.slot[best]);
  q.next_slot = static_cast<uint32_t>(best);
}

namespace {
void (*g_host_tick_handler)() = nullptr;
}

void schedule_host_tick(int64_t delay) {
  advance();
  machine.queue.host_tick = delay;
  pick_next();
}

void set_host_tick_handler(void (*handler)()) { g_host_tick_handler = handler; }

void reset_slots() {
  for (int i = 0; i < kSlotCount; ++i) {
    if (!kSlotTable[i].kept_on_reset) machine.queue.slot[i] = 0;
  }
  // Re-pick as well: the CPU reset leaves no budget, and the frame timing must go on.
  schedule(-1, 0);
}

namespace {
SlotHandler g_slot_handler[kSlotCount];
}

void install_slot_action(SlotAction action, SlotHandler handler) {
  for (const SlotEntry& e : kSlotTable) {
    if (e.action == action) g_slot_handler[e.slot] = handler;
  }
}

void expire() {
  if (machine.queue.next_slot == kHostTickSlot) {
    machine.queue.host_tick = 0;
    pick_next();
    if (g_host_tick_handler) g_host_tick_handler();
    return;
  }
  const SlotEntry& e = kSlotTable[machine.queue.next_slot];
  if (e.action == SlotAction::kService) {
    post_service(e.arg);
    return;
  }
  if (SlotHandler handler = g_slot_handler[e.slot]; handler && e.action != SlotAction::kNone) {
    handler(e.arg);
    return;
  }
  // Nothing to do, but the slot must not stay pending: advance() would keep it due with
  // its tiny countdown, and the queue would serve it again and again.
  schedule(static_cast<int>(machine.queue.next_slot), 0);
}

}  // namespace koru
