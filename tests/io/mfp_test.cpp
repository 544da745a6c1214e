// The MFP's registers, H-SYNC, the channel priorities and masks, and its timers.

#include "io/io_mfp.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cpu/mc68_etc.h"
#include "cpu/memory.h"
#include "machine/machine_state.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

constexpr uint32_t kMfpBase = 0xE88000;

// The MFP on the machine's own bus: registers are reached through the I/O page.
class MfpTest : public IoTest {
 protected:
  static uint32_t rd(uint32_t offset) { return bus_read8(kMfpBase + offset); }
  static void wr(uint32_t offset, uint32_t value) { bus_write8(kMfpBase + offset, value); }
  static uint8_t& image(uint32_t offset) { return machine.mfp.image[offset]; }
  static EventQueue& q() { return machine.queue; }
  static IntRequest& irq() { return machine.cpu.irq; }

  static void clear_mfp() {
    std::memset(&machine.mfp, 0, sizeof machine.mfp);
    for (int64_t& s : q().slot) s = 0;
    q().cycles_executed = q().cycles_total = 0;
    irq() = IntRequest{};
  }

  // Sets the cycles run into the current frame after the register writes, which bring
  // the queue up to date and so move cycles_executed into cycles_total.
  static void at_cycle(uint32_t executed) {
    q().cycles_total = 0;
    q().cycles_executed = executed;
  }
};

// cycles_executed at which H-SYNC is low with the default frame and R04 = 0 (355-cycle lines).
constexpr uint32_t kHSyncLow = 100;

TEST_F(MfpTest, RegisterWritesStoreTheByteAndAct) {
  struct Case {
    const char* what;
    uint32_t address;  // offset from 0xE88000
    uint8_t value;
    uint32_t check;  // image offset
    uint8_t expected;
  } cases[] = {
      {"AER is only stored", kMfpAer, 0x10, kMfpAer, 0x10},
      {"IPRB takes the whole byte", kMfpIprb, 0x01, kMfpIprb, 0x01},
      {"ISRA takes the whole byte", kMfpIsra, 0x00, kMfpIsra, 0x00},
      {"TADR count", kMfpTadr, 0x42, kMfpTadr, 0x42},
      {"TADR reload", kMfpTadr, 0x42, kMfpTadr - 1, 0x42},
      {"TCDR 0 count", kMfpTcdr, 0x00, kMfpTcdr, 0xFF},
      {"TCDR 0 reload", kMfpTcdr, 0x00, kMfpTcdr - 1, 0xFF},
      {"TSR shows 0x04", kMfpTsr, 0x01, kMfpTsr, 0x04},
      {"UDR is stored", kMfpUdr, 0x12, kMfpUdr, 0x12},
      {"UDR empties TSR", kMfpUdr, 0x12, kMfpTsr, 0x00},
      {"next 64-byte set", 0x40 + kMfpVr, 0x48, kMfpVr, 0x48},
      {"last set of the slot", 0x1FC0 + kMfpAer, 0x10, kMfpAer, 0x10},
  };
  for (const Case& c : cases) {
    clear_mfp();
    std::memset(machine.mfp.image, 0xC3, sizeof machine.mfp.image);  // timers stay disabled
    wr(c.address, c.value);
    EXPECT_EQ(image(c.check), c.expected) << c.what;
  }

  clear_mfp();
  wr(kMfpRsr, 0x81);
  wr(kMfpTsr, 0x05);
  EXPECT_EQ(image(kMfpRsr), 0x81);
  EXPECT_EQ(machine.mfp.rsr_copy, 0x81);
  EXPECT_EQ(machine.mfp.tsr_copy, 0x05);

  // 0x31-0x3F hold no register: nothing in the MFP's record changes.
  uint8_t before[sizeof(Mfp)];
  std::memcpy(before, &machine.mfp, sizeof before);
  for (uint32_t offset : {0x31u, 0x33u, 0x3Fu, 0x71u}) wr(offset, 0x5A);
  EXPECT_EQ(std::memcmp(&machine.mfp, before, sizeof before), 0);
}

TEST_F(MfpTest, RegisterReadsShowInputsAndClearLatches) {
  struct Case {
    const char* what;
    uint32_t offset;
    uint8_t stored;
    uint32_t cycles;
    uint32_t read;
    uint8_t after;
  } cases[] = {
      // GPIP: bit 7 is H-SYNC, bits 1 and 5 read 1; the read drops bit 6 and raises bit 0.
      {"GPIP, H-SYNC low", kMfpGpip, 0xC0, kHSyncLow, 0x62, 0x81},
      {"GPIP, H-SYNC high", kMfpGpip, 0x14, 10, 0xB6, 0x15},
      // IPRA: bit 7 follows H-SYNC and the image keeps what was read.
      {"IPRA, H-SYNC low", kMfpIpra, 0x85, kHSyncLow, 0x05, 0x05},
      {"IPRA, H-SYNC high", kMfpIpra, 0x05, 10, 0x85, 0x85},
      {"VR", kMfpVr, 0x48, kHSyncLow, 0x48, 0x48},
  };
  for (const Case& c : cases) {
    clear_mfp();
    image(c.offset) = c.stored;
    q().cycles_executed = c.cycles;
    EXPECT_EQ(rd(c.offset), c.read) << c.what;
    EXPECT_EQ(image(c.offset), c.after) << c.what;
  }

  clear_mfp();
  image(kMfpVr) = 0x48;
  EXPECT_EQ(rd(0x1FC0 + kMfpVr), 0x48u);                // the register set repeats through the slot
  std::memset(&machine.mfp, 0xFF, sizeof machine.mfp);  // nothing beyond the image shows through
  for (uint32_t offset : {0x31u, 0x33u, 0x3Fu}) EXPECT_EQ(rd(offset), 0u) << offset;
}

TEST_F(MfpTest, HSyncIsHighForTheFirstFifthOfEachLine) {
  struct Case {
    uint16_t r04;
    uint32_t cycle_base;
    uint32_t cycles;
    bool high;
  } cases[] = {
      // R04 0 counts 512 lines: 355-cycle lines, high for 71 cycles of each.
      {0, 181818, 70, true},
      {0, 181818, 71, false},
      {0, 181818, 355 + 70, true},
      // 567 lines: 320 cycles, 64 high.
      {567, 181818, 63, true},
      {567, 181818, 64, false},
      // More lines than cycles: no pulse, and no division by 0.
      {200, 100, 0, false},
  };
  for (const Case& c : cases) {
    clear_mfp();
    machine.crtc.reg[4] = c.r04;
    q().cycle_base = c.cycle_base;
    q().cycles_executed = c.cycles;
    EXPECT_EQ((rd(kMfpGpip) & 0x80) != 0, c.high) << c.r04 << " lines, cycle " << c.cycles;
  }
}

TEST_F(MfpTest, WordAccessesUseTheOddByteAndEvenBytesAreBusErrors) {
  image(kMfpGpip) = 0x10;
  q().cycles_executed = kHSyncLow;
  EXPECT_EQ(bus_read16(kMfpBase), 0x0032u);
  bus_write16(kMfpBase + 0x16, 0x1234);
  EXPECT_EQ(image(kMfpVr), 0x34);
  image(kMfpIpra) = 0x21;
  image(kMfpIprb) = 0x43;
  EXPECT_EQ(bus_read32(kMfpBase + 0x0A), 0x00210043u);

  EXPECT_TRUE(faults([] { bus_read8(kMfpBase + 0x16); }));
  EXPECT_EQ(machine.cpu.fault_address, kMfpBase + 0x16);
  EXPECT_EQ(machine.cpu.fault_status, 0x15u);  // supervisor data read
  EXPECT_TRUE(faults([] { bus_write8(kMfpBase + 0x16, 0x40); }));
  EXPECT_EQ(machine.cpu.fault_status, 0x05u);
  EXPECT_EQ(image(kMfpVr), 0x34);
  // Outside an instruction the fault is dropped and the read yields 0.
  uint32_t sp = machine.cpu.regs[15];
  EXPECT_EQ(bus_read8(kMfpBase + 0x16), 0u);
  EXPECT_EQ(machine.cpu.regs[15], sp);
}

TEST_F(MfpTest, HighestChannelIsRaisedFirstAndDisabledOnesAreDropped) {
  wr(kMfpVr, 0x48);    // software end-of-interrupt
  wr(kMfpIera, 0x20);  // channel 13; channel 14 stays disabled
  wr(kMfpImra, 0x60);
  wr(kMfpIerb, 0x40);  // channel 6
  wr(kMfpImrb, 0x40);
  for (uint32_t n : {6u, 13u, 14u}) raise_mfp_channel(n);  // all wait behind mask 7
  EXPECT_EQ(irq().pending, 0u);

  set_sr(0x2500);
  ASSERT_EQ(irq().pending, 1u);
  EXPECT_EQ(irq().level, 6u);
  EXPECT_EQ(irq().vector_offset, (0x40u + 13) * 4);
  EXPECT_EQ(image(kMfpIsra), 0x20);
  EXPECT_EQ(image(kMfpIpra), 0x00);  // 13 served, 14 dropped
  EXPECT_EQ(irq().request_mask & 0xFFFFu, 1u << 6);
  EXPECT_NE(irq().request_mask & (1u << 22), 0u);

  // The handler returns: channel 6 follows although channel 13 is still in service.
  irq().pending = 0;
  set_sr(0x2500);
  ASSERT_EQ(irq().pending, 1u);
  EXPECT_EQ(irq().vector_offset, (0x40u + 6) * 4);
  EXPECT_EQ(image(kMfpIsrb), 0x40);
  EXPECT_EQ(irq().request_mask, 0u);
}

TEST_F(MfpTest, MaskedChannelKeepsItsPendingBitUntilUnmasked) {
  wr(kMfpVr, 0x40);
  wr(kMfpIera, 0x50);  // channels 12 and 14 enabled, both masked
  set_gpip(kGpipRaster, true);
  machine.cpu.store_sr(0x2000);
  raise_mfp_channel(kSlotKeyReceive);
  raise_mfp_channel(kSlotRasterIrq);
  EXPECT_EQ(irq().pending, 0u);
  EXPECT_FALSE(gpip_bit(kGpipRaster));  // a masked raster request drops the line
  q().cycles_executed = kHSyncLow;
  EXPECT_EQ(rd(kMfpIpra), 0x50u);
  EXPECT_EQ(irq().request_mask, (1u << 12) | (1u << 14) | (1u << 22));

  wr(kMfpImra, 0x10);  // the write itself raises nothing
  EXPECT_EQ(irq().pending, 0u);
  evaluate_interrupts();
  ASSERT_EQ(irq().pending, 1u);
  EXPECT_EQ(irq().vector_offset, (0x40u + 12) * 4);
  EXPECT_EQ(image(kMfpIpra), 0x40);
  EXPECT_EQ(irq().request_mask, (1u << 14) | (1u << 22));
}

TEST_F(MfpTest, VectorRegisterGivesTheVectorAndTheInServiceRule) {
  struct Case {
    uint8_t vr;
    uint8_t isra_before;
    uint32_t vector;
    uint8_t isra_after;
  } cases[] = {
      {0x48, 0x00, 0x4C, 0x10},  // software end-of-interrupt: ISRA bit 4 is set
      {0x40, 0x10, 0x4C, 0x00},  // automatic end-of-interrupt: the bit is cleared
      {0x5F, 0x00, 0x5C, 0x10},  // the low nibble is not part of the vector
  };
  for (const Case& c : cases) {
    clear_mfp();
    machine.cpu.store_sr(0x2000);
    wr(kMfpVr, c.vr);
    wr(kMfpIsra, c.isra_before);
    wr(kMfpIera, 0x10);
    wr(kMfpImra, 0x10);
    raise_mfp_channel(kSlotKeyReceive);
    ASSERT_EQ(irq().pending, 1u) << int{c.vr};
    EXPECT_EQ(irq().vector_offset, c.vector * 4) << int{c.vr};
    EXPECT_EQ(image(kMfpIsra), c.isra_after) << int{c.vr};
  }
}

TEST_F(MfpTest, RasterInterruptShowsGpipBitSixOnce) {
  wr(kMfpIera, 0x40);
  wr(kMfpImra, 0x40);
  machine.cpu.store_sr(0x2000);
  raise_mfp_channel(kSlotRasterIrq);
  ASSERT_EQ(irq().pending, 1u);
  EXPECT_EQ(rd(kMfpGpip) & 0x40, 0x40u);
  EXPECT_EQ(rd(kMfpGpip) & 0x40, 0u);
}

TEST_F(MfpTest, TimerPeriodsFollowTheFrameLength) {
  struct Case {
    const char* what;
    uint32_t cycle_base;
    uint32_t data, data_value, ier, ier_value, control, control_value;
    int slot;
    int64_t expected;
  } cases[] = {
      // ((count + 1) x cycle_base / 72724) x prescale + 10 (timer D: + 1)
      {"A delay, prescale 4", 181818, kMfpTadr, 99, kMfpIera, 0x20, kMfpTacr, 0x01, kSlotTimerA, 1010},
      {"A pulse width, prescale 50", 181818, kMfpTadr, 99, kMfpIera, 0x20, kMfpTacr, 0x0C, kSlotTimerA, 12510},
      // 256 x 181818 / 72724 truncates to 640 before the prescale of 200.
      {"C, data 0, prescale 200", 181818, kMfpTcdr, 0, kMfpIerb, 0x20, kMfpTcdcr, 0x70, kSlotTimerC, 128010},
      {"D, prescale 16, 5 MHz frame", 90909, kMfpTddr, 9, kMfpIerb, 0x10, kMfpTcdcr, 0x03, kSlotTimerD, 193},
  };
  for (const Case& c : cases) {
    clear_mfp();
    q().cycle_base = c.cycle_base;
    wr(c.data, c.data_value);
    wr(c.ier, c.ier_value);
    wr(c.control, c.control_value);
    EXPECT_EQ(q().slot[c.slot], c.expected) << c.what;
  }
}

TEST_F(MfpTest, RegisterWritesLeaveRunningTimerCButRestartTimerA) {
  // Timers C and D, mode 1, data 9: (10 x 181818 / 72724) x 4 = 100 cycles, + 10 or + 1.
  wr(kMfpTcdr, 9);
  wr(kMfpTddr, 9);
  wr(kMfpIerb, 0x20);
  wr(kMfpTcdcr, 0x10);
  ASSERT_EQ(q().slot[kSlotTimerC], 110);
  q().cycles_executed = 40;
  wr(kMfpTcdcr, 0x11);  // D is set up but not enabled yet
  EXPECT_EQ(q().slot[kSlotTimerC], 70);
  EXPECT_EQ(q().slot[kSlotTimerD], 0);
  wr(kMfpIerb, 0x30);  // enabling D starts it; C runs on
  EXPECT_EQ(q().slot[kSlotTimerC], 70);
  EXPECT_EQ(q().slot[kSlotTimerD], 101);
  wr(kMfpTcdcr, 0x01);  // C stopped, D left alone
  EXPECT_EQ(q().slot[kSlotTimerC], 0);
  EXPECT_EQ(q().slot[kSlotTimerD], 101);

  wr(kMfpTadr, 9);
  wr(kMfpIera, 0x20);
  wr(kMfpTacr, 0x01);
  ASSERT_EQ(q().slot[kSlotTimerA], 110);
  q().cycles_executed = 40;
  wr(kMfpIera, 0x20);
  EXPECT_EQ(q().slot[kSlotTimerA], 110);
  wr(kMfpTacr, 0x08);  // event count: timed by V-DISP, not by the queue
  EXPECT_EQ(q().slot[kSlotTimerA], 0);
}

TEST_F(MfpTest, TimerACountsVDispEdgesInEventMode) {
  wr(kMfpTadr, 2);
  wr(kMfpIera, 0x20);
  wr(kMfpTacr, 0x08);
  timer_a_event();
  EXPECT_EQ(image(kMfpTadr), 1);
  EXPECT_EQ(q().slot[kSlotTimerA], 0);
  timer_a_event();
  EXPECT_EQ(image(kMfpTadr), 2);  // reloaded
  EXPECT_EQ(q().slot[kSlotTimerA], 1);
  wr(kMfpTacr, 0x01);
  uint8_t count = image(kMfpTadr);
  timer_a_event();  // delay mode ignores the edges
  EXPECT_EQ(image(kMfpTadr), count);
}

TEST_F(MfpTest, DataRegisterReadsCountAtMostOneTickEach) {
  struct Timer {
    const char* name;
    uint32_t control, mode, data;
  } timers[] = {
      {"A", kMfpTacr, 0x01, kMfpTadr},
      {"B", kMfpTbcr, 0x01, kMfpTbdr},
      {"C", kMfpTcdcr, 0x10, kMfpTcdr},
      {"D", kMfpTcdcr, 0x01, kMfpTddr},
  };
  for (const Timer& t : timers) {
    clear_mfp();
    wr(t.data, 5);
    wr(t.control, t.mode);
    // Prescale 4 at the default frame: a tick is 10 cycles; 100 cycles have passed, yet
    // each read counts one tick until the stamp catches up at cycle 90.
    at_cycle(100);
    for (uint32_t expected : {4u, 3u, 2u, 1u, 5u, 4u, 3u, 2u, 1u, 1u}) {
      EXPECT_EQ(rd(t.data), expected) << t.name;
    }
    // A new frame: the stamp from the last one starts again at 0.
    at_cycle(15);
    EXPECT_EQ(rd(t.data), 5u) << t.name;
    EXPECT_EQ(rd(t.data), 4u) << t.name;
    EXPECT_EQ(rd(t.data), 4u) << t.name;
  }

  // Stopped and event-count timers read their plain count.
  clear_mfp();
  wr(kMfpTadr, 5);
  wr(kMfpTacr, 0x08);
  wr(kMfpTcdr, 5);
  at_cycle(100);
  EXPECT_EQ(rd(kMfpTadr), 5u);
  EXPECT_EQ(rd(kMfpTadr), 5u);
  EXPECT_EQ(rd(kMfpTcdr), 5u);
  EXPECT_EQ(rd(kMfpTcdr), 5u);
}

TEST_F(MfpTest, UdrWriteSetsTheLedsAndTsrShowsTheTransmission) {
  struct Case {
    int key;
    uint32_t tsr_reads[3];
  } cases[] = {
      {0, {0x00, 0x80, 0x80}},
      // The hardware keyboard adds an alternating bit 0.
      {1, {0x01, 0x80, 0x81}},
  };
  for (const Case& c : cases) {
    clear_mfp();
    machine.options.key = c.key;
    wr(kMfpUdr, 0xA5);
    EXPECT_EQ(machine.mfp.led, 0x5A);
    wr(kMfpUdr, 0x25);  // not an LED command
    EXPECT_EQ(machine.mfp.led, 0x5A);
    for (uint32_t expected : c.tsr_reads) EXPECT_EQ(rd(kMfpTsr), expected) << "KEY " << c.key;
  }
}

}  // namespace
}  // namespace koru::test
