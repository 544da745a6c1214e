// Service requests posted while another waits: an instruction's register write asks for
// a service, and an event slot falls due inside the same instruction. Both must be served.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cpu/mc68_exe.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

constexpr uint32_t kCode = 0x1000;

class ServiceRequestTest : public IoTest {
 protected:
  void load(std::initializer_list<uint16_t> words) {
    uint32_t a = kCode;
    for (uint16_t w : words) {
      store_be16(machine.ram + a, w);
      a += 2;
    }
    machine.cpu.pc = kCode;
  }
  // One instruction through the run entry, as the debugger's step runs it, with `slot`
  // due one cycle into it.
  void step_with_slot_due(int slot) {
    machine.service_requests = 0;
    schedule(slot, 1);
    run_flags_store(kRunStop);
    run_entry(1);
  }
};

// What the instruction's write asks for, and how its service shows.
struct Write {
  const char* name;
  std::initializer_list<uint16_t> code;
  std::function<bool()> served;
};
// What falls due inside the instruction, and how its own work shows.
struct Due {
  const char* name;
  int slot;
  std::function<bool()> served;
};

TEST_F(ServiceRequestTest, AWriteAndASlotDueInsideTheSameInstructionAreBothServed) {
  const Write writes[] = {
      // MOVE.B #3,$E80028: CRTC R20's high byte, the graphic memory mode.
      {"memory mode", {0x13FC, 0x0003, 0x00E8, 0x0028}, [] { return machine.video.store_mode == 3; }},
      // MOVE.W #200,$E80012: CRTC R09, the raster interrupt line, re-armed by its service.
      {"raster line", {0x33FC, 200, 0x00E8, 0x0012}, [] { return machine.queue.slot[kSlotRasterIrq] > 0; }},
  };
  const Due dues[] = {
      {"timer C", kSlotTimerC, [] { return (machine.cpu.irq.request_mask & (1u << kMfpChannelTimerC)) != 0; }},
      {"frame start", kSlotVSync, [] { return machine.frame_count == 1; }},
      {"key receive", kSlotKeyReceive,
       [] { return (machine.cpu.irq.request_mask & (1u << kMfpChannelKeyReceiveFull)) != 0; }},
  };
  for (const Write& w : writes) {
    for (const Due& d : dues) {
      SCOPED_TRACE(std::string(w.name) + " with " + d.name + " due");
      SetUp();
      load(w.code);
      step_with_slot_due(d.slot);
      EXPECT_EQ(machine.cpu.pc, kCode + 2 * static_cast<uint32_t>(w.code.size()));
      EXPECT_TRUE(w.served()) << "the write's service was lost";
      EXPECT_TRUE(d.served()) << "the slot's work was lost";
      EXPECT_FALSE(services_waiting());
    }
  }
}

// Every pending request is served, lowest code first, until the frame's end stops the
// routine: what is still pending then waits for the next slice.
TEST_F(ServiceRequestTest, PendingRequestsAreServedUntilTheFrameEnds) {
  machine.service_requests =
      service_bit(kServiceFrameStart) | service_bit(kServiceVDispEnd) | service_bit(kServiceRaster);
  EXPECT_EQ(service_routine(), 0u);    // the display end ends the slice
  EXPECT_EQ(machine.frame_count, 1u);  // the frame start (code 5) came first
  EXPECT_TRUE(service_pending(kServiceRaster));
  EXPECT_TRUE(take_service(kServiceFrameDone));
  EXPECT_EQ(service_routine(), 1u);
  EXPECT_FALSE(services_waiting());
  EXPECT_EQ(machine.crtc.raster_abs, machine.crtc.reg[9]);  // the raster service ran
}

}  // namespace
}  // namespace koru::test
