#pragma once
// The machine's timing spine: one table of cycle countdowns that times every device,
// and the host timers that measure and pace the emulated clock.

#include <cstdint>

namespace koru {

inline constexpr int kSlotCount = 30;

// Event slots, by what arms them. 0-15 request the MFP channel of the same number,
// 16-23 the interrupt level slot - 16, the rest post a service request or overflow an FM
// timer; kSlotTable says which, slot by slot.
enum Slot : int {
  kSlotRtcAlarm = 0,
  kSlotExpowerOn = 1,
  kSlotPowerSwitch = 2,
  kSlotFmInt = 3,
  kSlotTimerD = 4,
  kSlotTimerC = 5,
  kSlotVDisp = 6,
  kSlotMfpUnused = 7,
  kSlotAdpcm = 7,  // MFP channel 7 has no source: its slot times the ADPCM's data requests
  kSlotUsartTimerB = 8,
  kSlotKeyTransmitError = 9,
  kSlotKeyTransmitEmpty = 10,
  kSlotKeyReceiveError = 11,
  kSlotKeyReceive = 12,
  kSlotTimerA = 13,
  kSlotRasterIrq = 14,
  kSlotHSync = 15,
  kSlotLevel0 = 16,
  kSlotIoController = 17,
  kSlotExpansion2 = 18,
  kSlotDmac = 19,
  kSlotMidi = 20,
  kSlotScc = 21,
  kSlotMfpLevel = 22,
  kSlotNmi = 23,
  kSlotVSync = 24,
  kSlotVSyncEnd = 25,
  kSlotFmTimerA = 26,
  kSlotFmTimerB = 27,
  kSlotVDispStart = 28,
  kSlotVDispEnd = 29,
};

// What a slot does when its countdown expires. The queue serves kNone and kService
// itself; the others run the handler that the owning module installed for the kind
// (install_slot_action) with the row's argument.
enum class SlotAction : uint8_t {
  kNone,        // nothing (slots never armed)
  kMfpChannel,  // the MFP requests channel arg, and does the channel's follow-up
  kLevel,       // the CPU takes an interrupt request at level arg
  kService,     // post_service(arg)
  kFmTimer,     // the OPM's timer A (arg 0) or B (1) overflows
  kAdpcm,       // the ADPCM asks DMA channel 3 for a byte (the built-in sound library)
};

// One row of the slot table: the register dump's label, the action on expiry, and
// whether the countdown runs on through a machine reset (the frame and raster timing).
struct SlotEntry {
  Slot slot;
  const char* label;
  SlotAction action;
  uint32_t arg;
  bool kept_on_reset;
};

// Every slot's row, indexed by the slot.
extern const SlotEntry kSlotTable[kSlotCount];

struct EventQueue {
  int64_t slot[kSlotCount];  // pending while > 0
  // By the CPU since the last advance(), up to the start of the CPU's countdown: the whole
  // count is executed_cycles().
  uint32_t cycles_executed;
  uint32_t cycles_since_tick;  // since the last slow timer tick (shared with the timer thread)
  uint32_t cycles_total;       // since the current frame started
  uint32_t run_budget;         // countdown of the nearest pending slot
  // The CPU's countdown: it runs instruction after instruction by itself, subtracting each
  // one's cost from cpu_left, until cpu_left goes negative. cpu_armed is the value it
  // started from. Both are equal while no countdown runs.
  int32_t cpu_left;
  int32_t cpu_armed;
  uint32_t next_slot;
  uint32_t cycle_base;         // cycles per frame in force ("SYNC_BASE", "cycle.base")
  uint32_t target_cycle_base;  // written by the slow tick, taken at every frame start
  uint64_t cycles_lifetime;    // every cycle advanced since the machine record was made
  // Cycles to the next tick of a host timer that runs on emulated time (pending while
  // > 0): such ticks fire at their own cycle, inside a slice, like a slot.
  int64_t host_tick;
};

// next_slot while the host timer tick is the nearest event.
inline constexpr uint32_t kHostTickSlot = kSlotCount;

// The real-time pacer's accumulators, in microseconds.
struct RealTimePacer {
  int32_t real_time;       // grows by the fast tick period at every fast tick
  int32_t emulated_time;   // grows by one frame duration per frame
  int32_t fast_period_us;  // 1 until the timers start
  int32_t frame_duration;  // 18000 until the first slow tick
};

struct TimerState {
  int32_t slow_id;  // 0 = not running
  int32_t fast_id;
  RealTimePacer pacer;
  uint32_t speed_ring[32];  // cycles run during each of the last 32 slow ticks
  uint32_t speed_index;
};

// Cycles executed by the CPU since the last advance().
inline uint32_t executed_cycles(const EventQueue& q) {
  return q.cycles_executed + (static_cast<uint32_t>(q.cpu_armed) - static_cast<uint32_t>(q.cpu_left));
}
// Ends the CPU's countdown: it looks at the loop after the current instruction.
inline void stop_countdown(EventQueue& q) {
  q.cycles_executed = executed_cycles(q);
  q.cpu_left = q.cpu_armed = -1;
}
// Starts the countdown to the next due event (the loop, with nothing else to do).
inline void arm_countdown(EventQueue& q) {
  q.cycles_executed = executed_cycles(q);
  uint32_t room = q.run_budget > q.cycles_executed ? q.run_budget - q.cycles_executed : 0;
  // Long stretches without an event are run in pieces.
  q.cpu_left = q.cpu_armed = static_cast<int32_t>(room < 0x40000000 ? room : 0x40000000) - 1;
}
// Cycles the CPU spends beside its instructions' costs (exception processing, STOP).
inline void add_cycles(EventQueue& q, uint32_t n) {
  q.cpu_left = static_cast<int32_t>(static_cast<uint32_t>(q.cpu_left) - n);
}

// What an expiring slot of an installed kind runs, with its row's argument.
using SlotHandler = void (*)(uint32_t arg);
// Installs the handler of every row of `action` (program load, by the owning module). A
// slot of a kind nothing installed expires as kNone does.
void install_slot_action(SlotAction action, SlotHandler handler);

// Event queue operations (emulation thread).
void schedule(int slot, int64_t delay);
void advance();
void pick_next();
void reset_slots();
void expire();

// The host timer tick in `delay` cycles (0: none), and what runs when it is due.
void schedule_host_tick(int64_t delay);
void set_host_tick_handler(void (*handler)());

// Cycles of `tenths` tenths of a millisecond at the current frame rate.
inline uint32_t frame_fraction(uint32_t cycle_base, uint32_t tenths) {
  return static_cast<uint32_t>(static_cast<uint64_t>(cycle_base) * tenths / 182);
}

}  // namespace koru
