// The OPM's register image, its two timers and their interrupts, and the choice of the FM
// back-end the writes go to.

#include "sound/io_fm.h"

#include <cstdio>

#include "base/startup_log.h"
#include "io/io_area.h"
#include "machine/machine_state.h"
#include "sound/fm_backend.h"
#include "sound/opl_backend.h"
#include "sound/sound_bridge.h"
#include "sound/x68sound.h"

namespace koru {
namespace {

constexpr uint32_t kAddressPort = 0xE90001;
constexpr uint32_t kDataPort = 0xE90003;

// Registers.
constexpr uint32_t kRegStatus = 0x00;    // no such register on the chip: the image keeps the status here
constexpr uint32_t kRegClkaHigh = 0x10;  // CLKA bits 9-2
constexpr uint32_t kRegClkaLow = 0x11;   // CLKA bits 1-0
constexpr uint32_t kRegClkb = 0x12;
constexpr uint32_t kRegTimerControl = 0x14;

// Register 0x14 bits.
constexpr uint8_t kFResetA = 0x10;  // clear overflow flag A
constexpr uint8_t kFResetB = 0x20;  // clear overflow flag B
constexpr uint8_t kCsm = 0x80;      // timer A's overflow keys every operator on

// One timer's slot, its bits in register 0x14 and its flag in the status.
struct TimerBits {
  int slot;
  uint8_t load;        // 0x14: the timer counts
  uint8_t irq_enable;  // 0x14: its overflow sets the flag and interrupts
  uint8_t flag;        // status: overflowed
};
constexpr TimerBits kTimer[2] = {
    {kSlotFmTimerA, 0x01, 0x04, 0x01},
    {kSlotFmTimerB, 0x02, 0x08, 0x02},
};

enum class StartCause { kRegisterWrite, kExpiry };

// The timers count the OPM's own clock (4 MHz): a timer A step is 64 clocks (16 us), a
// timer B step 1024 (256 us). The machine's clock is the CPU's: a frame of cycle_base
// cycles (181818 on the nominal 10 MHz machine) is 1136 synthesis samples of 64 clocks,
// the same frame the synthesis counts, so that the timers keep step with the sound made
// whatever the CPU clock setting is.
constexpr int64_t kClocksPerFrame = int64_t{kOpmSamplesPerFrame} * 64;
constexpr int64_t kTimerAStepClocks = 64;
constexpr int64_t kTimerBStepClocks = 1024;

int64_t timer_a_clocks() {
  const uint8_t* r = machine.opm.reg;
  int64_t clka = r[kRegClkaHigh] * 4 + (r[kRegClkaLow] & 3);
  return (1024 - clka) * kTimerAStepClocks;
}
int64_t timer_b_clocks() { return (256 - machine.opm.reg[kRegClkb]) * kTimerBStepClocks; }

void start_timer(int timer, int64_t clocks, StartCause cause) {
  const int slot = kTimer[timer].slot;
  // A period in CPU cycles rarely comes out whole: a timer that runs on carries what its
  // last period left over, so that its overflows keep the chip's rate exactly.
  uint32_t& fraction = machine.opm.timer_fraction[timer];
  const int64_t scaled = clocks * machine.queue.cycle_base;
  if (cause == StartCause::kRegisterWrite) {
    // A timer reloaded while it counts keeps its phase unless the new period is shorter
    // than what is left: interrupt handlers rewrite the control register every time.
    schedule(-1, 0);
    int64_t remaining = machine.queue.slot[slot];
    if (remaining > 0 && remaining <= scaled / kClocksPerFrame) return;
    fraction = 0;
  }
  const int64_t total = scaled + fraction;
  fraction = static_cast<uint32_t>(total % kClocksPerFrame);
  schedule(slot, total / kClocksPerFrame);
}
void timer_a_start(StartCause cause) { start_timer(0, timer_a_clocks(), cause); }
void timer_b_start(StartCause cause) { start_timer(1, timer_b_clocks(), cause); }

void timer_control(uint8_t v) {
  uint8_t& status = machine.opm.reg[kRegStatus];
  if (v & kFResetA) status &= static_cast<uint8_t>(~kTimer[0].flag);
  if (v & kFResetB) status &= static_cast<uint8_t>(~kTimer[1].flag);
  if (v & kTimer[0].load) {
    timer_a_start(StartCause::kRegisterWrite);
  } else {
    schedule(kTimer[0].slot, 0);
  }
  if (v & kTimer[1].load) {
    timer_b_start(StartCause::kRegisterWrite);
  } else {
    schedule(kTimer[1].slot, 0);
  }
}

// ---- the back-ends ----

uint8_t quiet_status() { return 0; }
void nothing() {}

// The built-in library is never busy for longer than the write takes.
void library_write(uint32_t r, uint8_t v) {
  x68sound_opm_reg(static_cast<uint8_t>(r));
  x68sound_opm_poke(v);
}
uint8_t library_status() { return x68sound_opm_peek() & 0x80; }
void library_sync() { x68sound_sync(); }

// Without a chip the OPL translation still follows the voices (its writes reach nothing),
// as it does for the OPL chips.
constexpr FmBackend kNoBackend = {opl_translate, quiet_status, nothing, nothing, nothing, nothing};
constexpr FmBackend kOplBackend = {opl_translate, quiet_status, nothing, opl_stop, opl_sync, opl_csm};
constexpr FmBackend kLibraryBackend = {library_write,      library_status, sound_library_reset,
                                       sound_library_stop, library_sync,   x68sound_opm_csm};

const FmBackend& backend_of(int32_t mode) {
  switch (mode) {
    case kFmOpl3:
    case kFmOpl2: return kOplBackend;
    case kFmSoundLibrary: return kLibraryBackend;
    default: return kNoBackend;
  }
}

// Each back-end runs the timer control; the voice registers go to the one that runs.
void backend_write(uint32_t r, uint8_t v) {
  if (r == kRegTimerControl) timer_control(v);
  fm_backend().write(r, v);
}

void shut_down_backend() {
  fm_backend().stop();
  machine.opm.fm_mode = kFmNone;
}

}  // namespace

// The status: the timer flags, and with the built-in library its busy flag in bit 7.
uint32_t opm_read8(uint32_t) { return (machine.opm.reg[kRegStatus] & 3u) | fm_backend().status(); }
uint32_t opm_read16(uint32_t a) { return opm_read8(a); }

void opm_write8(uint32_t a, uint32_t v) {
  Opm& opm = machine.opm;
  const uint8_t b = static_cast<uint8_t>(v);
  if (a == kAddressPort) {
    opm.address = b;
  } else if (a == kDataPort) {
    // Register 0 does not exist on the chip; writing it must not fake or lose an overflow.
    if (opm.address != kRegStatus) opm.reg[opm.address] = b;
    backend_write(opm.address, b);
  }
}

void fm_timer_overflow(int timer) {
  const TimerBits& t = kTimer[timer];
  const uint8_t control = machine.opm.reg[kRegTimerControl];
  if (!(control & t.load)) {
    schedule(t.slot, 0);
    return;
  }
  if (timer == 0) {
    timer_a_start(StartCause::kExpiry);
  } else {
    timer_b_start(StartCause::kExpiry);
  }
  if (control & t.irq_enable) {
    machine.opm.reg[kRegStatus] |= t.flag;
    schedule(kSlotFmInt, 2);  // MFP channel 3
  }
  if (timer == 0 && (control & kCsm)) fm_backend().csm();
}

void fm_reset() {
  schedule(kSlotFmTimerA, 0);
  schedule(kSlotFmTimerB, 0);
  fm_backend().reset();
}

const FmBackend& fm_backend() { return backend_of(machine.opm.fm_mode); }

void select_fm_backend(int32_t fm) {
  if (fm == machine.opm.fm_mode) {
    // The back-end stays; what the other sound settings decide follows them: the
    // library's output rate (FMSAMPLE) and the PCM8 calls (FMPCM8).
    if (fm == kFmSoundLibrary && !sound_library_matches_settings()) {
      sound_library_stop();
      sound_library_start();
    }
    sound_library_install_calls();
    return;
  }
  shut_down_backend();
  int32_t mode = kFmNone;
  switch (fm) {
    case kFmOpl3:
    case kFmOpl2: mode = opl_start(fm); break;
    case kFmOpnCard: opn_probe(); break;
    case kFmSoundLibrary: mode = sound_library_start() ? kFmSoundLibrary : kFmNone; break;
    default: break;
  }
  machine.opm.fm_mode = mode;
  sound_library_install_calls();
  char line[32];
  std::snprintf(line, sizeof line, "fm type : %d", static_cast<int>(mode));
  append_log(line);
}

void fm_shutdown() { shut_down_backend(); }

void install_fm() {
  install_io_slot(8, {opm_read8, opm_read16, split_read32<opm_read16>, opm_write8, split_write16<opm_write8>,
                      split_write32<split_write16<opm_write8>>});
  install_slot_action(SlotAction::kFmTimer, [](uint32_t timer) { fm_timer_overflow(static_cast<int>(timer)); });
}

}  // namespace koru
