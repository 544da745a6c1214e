#include "io/io_mfp.h"

#include "app/machine_state.h"
#include "cpu/mc68_etc.h"

namespace koru {
namespace {

// MFP clock ticks per nominal frame: the 4 MHz timer clock over one 55 Hz frame.
constexpr int64_t kTicksPerFrame = 72724;

// Prescaler per timer mode 1-7 (index 0 unused).
constexpr int64_t kPrescale[8] = {0, 4, 10, 16, 50, 64, 100, 200};

uint8_t& reg(uint32_t offset) { return machine.mfp.image[offset < 48 ? offset : 0]; }

int64_t timer_delay(uint32_t count, uint32_t mode, int64_t extra) {
  int64_t f = machine.queue.cycle_base;
  return ((static_cast<int64_t>(count) + 1) * f / kTicksPerFrame) * kPrescale[mode] + extra;
}

}  // namespace

void set_gpip_bit(int bit) { reg(kMfpGpip) |= static_cast<uint8_t>(1u << bit); }
void clear_gpip_bit(int bit) { reg(kMfpGpip) &= static_cast<uint8_t>(~(1u << bit)); }
bool gpip_bit(int bit) { return (reg(kMfpGpip) >> bit) & 1; }

// Register image access only; the register actions come with the MFP's full emulation.
uint32_t mfp_read8(uint32_t a) { return reg(a & 0x3F); }
void mfp_write8(uint32_t a, uint32_t v) { reg(a & 0x3F) = static_cast<uint8_t>(v); }
uint32_t mfp_read16(uint32_t a) { return mfp_read8(a + 1); }
void mfp_write16(uint32_t a, uint32_t v) { mfp_write8(a + 1, v & 0xFF); }

bool accept_interrupt() {
  uint32_t& requests = machine.cpu.irq.request_mask;
  for (int n = 15; n >= 0; --n) {
    if (!(requests & (1u << n))) continue;
    // Channels 8-15 live in the A registers, 0-7 in the B registers.
    uint32_t bank = n >= 8 ? 0 : 2;
    uint8_t bit = static_cast<uint8_t>(1u << (n & 7));
    uint8_t& ier = reg(kMfpIera + bank);
    uint8_t& ipr = reg(kMfpIpra + bank);
    uint8_t& isr = reg(kMfpIsra + bank);
    uint8_t& imr = reg(kMfpImra + bank);
    if (!(ier & bit)) {
      ipr &= static_cast<uint8_t>(~bit);
      requests &= ~(1u << n);
      continue;
    }
    ipr |= bit;
    if (!(imr & bit)) {  // masked: stays pending until unmasked
      if (n == 3) clear_gpip_bit(kGpipFmInt);
      if (n == 14) clear_gpip_bit(kGpipRaster);
      continue;
    }
    if (n == 3) set_gpip_bit(kGpipFmInt);
    if (n == 14) set_gpip_bit(kGpipRaster);
    requests &= ~(1u << n);
    set_pending((reg(kMfpVr) & 0xF0u) + static_cast<uint32_t>(n), 6);
    ipr &= static_cast<uint8_t>(~bit);
    if (reg(kMfpVr) & 0x08) {  // software end-of-interrupt
      isr |= bit;
    } else {
      isr &= static_cast<uint8_t>(~bit);
    }
    return true;
  }
  return false;
}

void rearm_timer_a() {
  uint32_t mode = reg(kMfpTacr) & 0x0F;
  if ((reg(kMfpIera) & 0x20) && mode != 0 && mode != 8) {
    uint32_t prescale_mode = mode > 8 ? mode - 8 : mode;
    schedule(kSlotTimerA, timer_delay(reg(kMfpTadr), prescale_mode, 10));
  } else {
    schedule(kSlotTimerA, 0);
  }
}

void timer_a_event() {
  if ((reg(kMfpTacr) & 0x0F) != 8) return;
  uint8_t& count = reg(kMfpTadr);
  if (--count == 0) {
    count = reg(kMfpTadr - 1);
    if (reg(kMfpIera) & 0x20) schedule(kSlotTimerA, 1);
  }
}

void rearm_timer_c(RearmCause cause) {
  uint32_t mode = (reg(kMfpTcdcr) >> 4) & 7;
  if (mode == 0 || !(reg(kMfpIerb) & 0x20)) {
    schedule(kSlotTimerC, 0);
    return;
  }
  if (cause == RearmCause::kRegisterWrite && machine.queue.slot[kSlotTimerC] > 0) return;
  schedule(kSlotTimerC, timer_delay(reg(kMfpTcdr), mode, 10));
}

void rearm_timer_d(RearmCause cause) {
  uint32_t mode = reg(kMfpTcdcr) & 7;
  if (mode == 0 || !(reg(kMfpIerb) & 0x10)) {
    schedule(kSlotTimerD, 0);
    return;
  }
  if (cause == RearmCause::kRegisterWrite && machine.queue.slot[kSlotTimerD] > 0) return;
  schedule(kSlotTimerD, timer_delay(reg(kMfpTddr), mode, 1));
}

}  // namespace koru
