// The MFP's registers, its timers and their re-arming, the GPIP lines, and the choice of
// the interrupting channel.

#include "io/io_mfp.h"

#include "base/register_bits.h"
#include "cpu/mc68_etc.h"
#include "cpu/memory.h"
#include "io/io_area.h"
#include "io/io_key.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

// MFP clock ticks per nominal frame: the 4 MHz timer clock over one 55 Hz frame.
constexpr int64_t kTicksPerFrame = 72724;

// Prescaler per timer mode 1-7 (index 0 unused).
constexpr int64_t kPrescale[8] = {0, 4, 10, 16, 50, 64, 100, 200};

// Offsets 0x00-0x2F hold the registers; the rest of each 64-byte set answers nothing.
constexpr uint32_t kImageSize = sizeof(Mfp::image);

// Interrupt enable bits of the timer channels.
constexpr uint8_t kIeraTimerA = 0x20;  // IERA bit 5: channel 13
constexpr uint8_t kIerbTimerC = 0x20;  // IERB bit 5: channel 5
constexpr uint8_t kIerbTimerD = 0x10;  // IERB bit 4: channel 4
constexpr uint8_t kIerbVDisp = 0x40;   // IERB bit 6: channel 6, the V-DISP line (GPIP 4)

// Timer modes: TACR and TBCR bits 0-3 (1-7 delay, 8 event count, 9-15 pulse width),
// TCDCR bits 4-6 for timer C and 0-2 for timer D (delay modes only).
constexpr RegisterBits8 kTabcrMode{0x0F};
constexpr RegisterBits8 kTcdcrModeC{0x70};
constexpr RegisterBits8 kTcdcrModeD{0x07};
constexpr uint32_t kEventCountMode = 8;
// VR bits 4-7: the vector number's high nibble, the channel is the low one.
constexpr RegisterBits8 kVrVectorBase{0xF0};
// IPRA bit 7: channel 15, H-SYNC.
constexpr RegisterBits8 kIpraHSync{0x80};

// Cycles from a V-DISP edge to its channel's request.
constexpr int64_t kVDispRequestDelay = 10;

constexpr uint8_t kVrSoftwareEoi = 0x08;   // VR bit 3 (S): in-service bits stay set until cleared
constexpr uint8_t kUdrLedCommand = 0x80;   // a byte to the keyboard with bit 7 sets its LEDs
constexpr uint8_t kTsrAfterWrite = 0x04;   // what TSR shows once the program has written it
constexpr uint8_t kTsrBufferEmpty = 0x80;  // TSR bit 7 (BE): shown once a TSR read is done
constexpr uint8_t kGpipTiedHigh = 0x22;    // GPIP bits 1 and 5 always read 1

uint8_t& reg(uint32_t offset) { return machine.mfp.image[offset]; }

int64_t timer_delay(uint32_t count, uint32_t mode, int64_t extra) {
  int64_t f = machine.queue.cycle_base;
  return ((static_cast<int64_t>(count) + 1) * f / kTicksPerFrame) * kPrescale[mode] + extra;
}

// Timers C and D share TCDCR and IERB; a register write leaves a running timer alone.
void rearm_cd(int slot, uint32_t mode, uint8_t enable_bit, uint32_t data_offset, int64_t extra, RearmCause cause) {
  if (mode == 0 || !(reg(kMfpIerb) & enable_bit)) {
    schedule(slot, 0);
    return;
  }
  schedule(-1, 0);  // bring the countdown up to date before asking whether it still runs
  if (cause == RearmCause::kRegisterWrite && machine.queue.slot[slot] > 0) return;
  schedule(slot, timer_delay(reg(data_offset), mode, extra));
}

// The four timers in register order: A, B, C, D.
uint32_t timer_mode(int timer) {
  switch (timer) {
    case 0: return kTabcrMode.of(reg(kMfpTacr));
    case 1: return kTabcrMode.of(reg(kMfpTbcr));
    case 2: return kTcdcrModeC.of(reg(kMfpTcdcr));
    default: return kTcdcrModeD.of(reg(kMfpTcdcr));
  }
}

uint32_t data_offset(int timer) { return kMfpTadr + 2 * static_cast<uint32_t>(timer); }

// The timers run only as event slots, so a delay-mode data register has no live count.
// A program that polls it sees the count move on by at most one prescaled tick per read,
// measured against the timer's read stamp within the current frame.
uint32_t read_timer_data(int timer) {
  uint32_t offset = data_offset(timer);
  uint8_t& count = reg(offset);
  uint32_t mode = timer_mode(timer);
  if (mode == 0 || mode > 7) return count;

  const EventQueue& q = machine.queue;
  int64_t now = static_cast<int64_t>(q.cycles_total) + executed_cycles(q);
  int64_t tick = kPrescale[mode] * static_cast<int64_t>(q.cycle_base) / kTicksPerFrame;
  int64_t& stamp = machine.mfp.read_stamp[timer];
  if (stamp > now) {  // stamped in an earlier frame
    stamp = 0;
  } else if (stamp + tick < now) {
    stamp += tick;
  } else {
    return count;
  }
  if (--count == 0) count = reg(offset - 1);
  return count;
}

// H-SYNC is not an event of the queue: it is high during the first fifth of each raster
// line, the line position taken from the cycles run since the last queue update.
bool hsync_level() {
  uint32_t lines = machine.crtc.reg[4] != 0 ? machine.crtc.reg[4] : 512;
  uint32_t line_length = machine.queue.cycle_base / lines;
  if (line_length == 0) return false;  // more lines than cycles in a frame: no measurable pulse
  return executed_cycles(machine.queue) % line_length < line_length / 5;
}

}  // namespace

void set_gpip(int line, bool level) {
  uint8_t& gpip = reg(kMfpGpip);
  const uint8_t bit = static_cast<uint8_t>(1u << line);
  const bool was = gpip & bit;
  gpip = level ? static_cast<uint8_t>(gpip | bit) : static_cast<uint8_t>(gpip & ~bit);
  if (line != kGpipVDisp || was == level) return;
  if (static_cast<bool>(reg(kMfpAer) & bit) != level) return;  // not the active edge
  if (reg(kMfpIerb) & kIerbVDisp) schedule(kSlotVDisp, kVDispRequestDelay);
  timer_a_event();
}

bool gpip_bit(int line) { return (reg(kMfpGpip) >> line) & 1; }

uint32_t mfp_read8(uint32_t a) {
  if (!(a & 1)) return bus_error(a, false);
  uint32_t offset = a & 0x3F;
  if (offset >= kImageSize) return 0;
  Mfp& mfp = machine.mfp;
  switch (offset) {
    case kMfpGpip: {
      uint8_t& gpip = reg(kMfpGpip);
      uint32_t value = (gpip & ~(1u << kGpipHSync)) | kGpipTiedHigh | uint32_t{hsync_level()} << kGpipHSync;
      // The raster line is seen once per match; the RTC alarm (active low) is released.
      gpip = static_cast<uint8_t>((gpip & ~(1u << kGpipRaster)) | (1u << kGpipRtcAlarm));
      return value;
    }
    case kMfpIpra:  // channel 15, H-SYNC, follows the line
      kIpraHSync.set(reg(kMfpIpra), hsync_level());
      return reg(kMfpIpra);
    case kMfpTsr: {
      uint32_t value = reg(kMfpTsr);
      // With the hardware keyboard, bit 0 alternates from one read to the next.
      if (machine.options.key) {
        mfp.tsr_toggle ^= 1;
        value |= mfp.tsr_toggle;
      }
      reg(kMfpTsr) = kTsrBufferEmpty;
      return value;
    }
    case kMfpUdr:
      usart_receive();  // hands the next key code to UDR and updates RSR
      return reg(kMfpUdr);
    case kMfpTadr: return read_timer_data(0);
    case kMfpTbdr: return read_timer_data(1);
    case kMfpTcdr: return read_timer_data(2);
    case kMfpTddr: return read_timer_data(3);
    default: return reg(offset);
  }
}

void mfp_write8(uint32_t a, uint32_t v) {
  if (!(a & 1)) {
    bus_error(a, true);
    return;
  }
  uint32_t offset = a & 0x3F;
  if (offset >= kImageSize) return;
  uint8_t byte = static_cast<uint8_t>(v);
  Mfp& mfp = machine.mfp;
  reg(offset) = byte;
  switch (offset) {
    case kMfpIera:
    case kMfpTacr: rearm_timer_a(); break;
    case kMfpIerb:
    case kMfpTcdcr:
      rearm_timer_c(RearmCause::kRegisterWrite);
      rearm_timer_d(RearmCause::kRegisterWrite);
      break;
    case kMfpTadr:
    case kMfpTbdr:
    case kMfpTcdr:
    case kMfpTddr:
      // 0 means 256 counts on the chip; the 8-bit count comes nearest with 255. The even
      // byte in front keeps the value for every reload.
      if (byte == 0) byte = 0xFF;
      reg(offset) = byte;
      reg(offset - 1) = byte;
      break;
    case kMfpRsr: mfp.rsr_copy = byte; break;
    case kMfpTsr:
      mfp.tsr_copy = byte;
      reg(kMfpTsr) = kTsrAfterWrite;
      break;
    case kMfpUdr:
      if (byte & kUdrLedCommand) mfp.led = static_cast<uint8_t>(~byte);  // a 0 bit lights its LED
      reg(kMfpTsr) = 0;  // transmitting: the buffer is full until the next TSR read
      break;
    default:  // IPRA, IPRB, ISRA and ISRB too: the program's byte replaces the whole register
      break;
  }
}

uint32_t mfp_read16(uint32_t a) { return mfp_read8(a + 1); }
void mfp_write16(uint32_t a, uint32_t v) { mfp_write8(a + 1, v & 0xFF); }

void raise_mfp_channel(uint32_t channel) {
  machine.cpu.irq.request_mask |= (1u << channel) | (1u << 22);
  machine.queue.slot[channel] = 0;  // slot n requests channel n
  post_service(kServiceRepick);
  schedule(-1, 0);
  switch (channel) {
    case kMfpChannelTimerD: rearm_timer_d(RearmCause::kExpiry); break;
    case kMfpChannelTimerC: rearm_timer_c(RearmCause::kExpiry); break;
    case kMfpChannelKeyReceiveFull: post_service(kServiceKeyboard); break;
    case kMfpChannelRaster: post_service(kServiceRaster); break;
    default: break;
  }
  evaluate_interrupts();
}

void install_mfp() {
  install_io_slot(
      4, {mfp_read8, mfp_read16, split_read32<mfp_read16>, mfp_write8, mfp_write16, split_write32<mfp_write16>});
  install_slot_action(SlotAction::kMfpChannel, raise_mfp_channel);
  set_level6_controller(accept_interrupt);
}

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
    if (!(ier & bit)) {  // a disabled channel drops its request
      ipr &= static_cast<uint8_t>(~bit);
      requests &= ~(1u << n);
      continue;
    }
    ipr |= bit;
    if (!(imr & bit)) {  // masked: stays pending until unmasked
      if (n == kMfpChannelFmInt) set_gpip(kGpipFmInt, false);
      if (n == kMfpChannelRaster) set_gpip(kGpipRaster, false);
      continue;
    }
    if (n == kMfpChannelFmInt) set_gpip(kGpipFmInt, true);
    if (n == kMfpChannelRaster) set_gpip(kGpipRaster, true);
    requests &= ~(1u << n);
    set_pending((reg(kMfpVr) & kVrVectorBase.mask) | static_cast<uint32_t>(n), 6);
    ipr &= static_cast<uint8_t>(~bit);
    // In-service bits are only kept, never consulted: lower channels are not blocked.
    if (reg(kMfpVr) & kVrSoftwareEoi) {
      isr |= bit;
    } else {
      isr &= static_cast<uint8_t>(~bit);
    }
    return true;
  }
  return false;
}

void rearm_timer_a() {
  uint32_t mode = timer_mode(0);
  if ((reg(kMfpIera) & kIeraTimerA) && mode != 0 && mode != kEventCountMode) {
    // Pulse-width modes 9-15 are timed like delay modes 1-7.
    schedule(kSlotTimerA, timer_delay(reg(kMfpTadr), mode & 7, 10));
  } else {
    schedule(kSlotTimerA, 0);
  }
}

void timer_a_event() {
  if (timer_mode(0) != kEventCountMode) return;
  uint8_t& count = reg(kMfpTadr);
  if (--count == 0) {
    count = reg(kMfpTadr - 1);
    if (reg(kMfpIera) & kIeraTimerA) schedule(kSlotTimerA, 1);
  }
}

void rearm_timer_c(RearmCause cause) { rearm_cd(kSlotTimerC, timer_mode(2), kIerbTimerC, kMfpTcdr, 10, cause); }

void rearm_timer_d(RearmCause cause) { rearm_cd(kSlotTimerD, timer_mode(3), kIerbTimerD, kMfpTddr, 1, cause); }

}  // namespace koru
