// The RS-232C and printer calls, answered with nothing attached.

#include "io/io_232c.h"

#include <gtest/gtest.h>

#include "cpu/em_trap.h"
#include "cpu/memory.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

class Rs232cTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    register_rs232c_services();
  }
  void TearDown() override {
    for (uint32_t f = 0x30; f <= 0x35; ++f) register_iocs_service(f, nullptr);
    clear_trap_hooks();
    IoTest::TearDown();
  }
  // IOCS call `f` with D0's other bytes and D1 as given; returns D0 afterwards.
  static uint32_t iocs(uint32_t f, uint32_t d1, uint32_t d0_high = 0) {
    machine.cpu.regs[0] = d0_high | f;
    machine.cpu.regs[1] = d1;
    trap_instruction(15);  // served on the host: no exception
    return machine.cpu.regs[0];
  }
};

TEST_F(Rs232cTest, ServicesAnswerAsAPortWithNothingAttached) {
  EXPECT_EQ(iocs(0x30, 0xFFFFFFFF), 0u);  // only asks
  EXPECT_EQ(machine.rs232c.rs232c_mode, 0u);
  EXPECT_EQ(iocs(0x30, 0x0000004E), 0u);
  EXPECT_EQ(iocs(0x30, 0x1234FFFF), 0x4Eu);  // the previous mode; a low word of 0xFFFF keeps it
  EXPECT_EQ(machine.rs232c.rs232c_mode, 0x4Eu);
  EXPECT_EQ(iocs(0x30, 0xABCD0001), 0x4Eu);
  EXPECT_EQ(iocs(0x30, 0xFFFFFFFF), 0x0001u);  // all 32 bits stored, the low word returned
  EXPECT_EQ(machine.rs232c.rs232c_mode, 0xABCD0001u);

  EXPECT_EQ(iocs(0x31, 0, 0x5500), 0u);               // nothing waiting
  EXPECT_EQ(iocs(0x32, 0, 0x12345600), 0x12345632u);  // returns at once, D0 as it was
  EXPECT_EQ(iocs(0x33, 0, 0x5500), 0u);
  EXPECT_EQ(iocs(0x34, 0, 0x5500), 4u);          // ready to send
  EXPECT_EQ(iocs(0x35, 0x41, 0x5500), 0x5535u);  // the byte is dropped
}

TEST_F(Rs232cTest, PrinterPortHasNoDevice) {
  for (uint32_t a : {0xE8C000u, 0xE8C001u, 0xE8C002u, 0xE8DFFEu}) {
    bus_write8(a, 0xFF);
    bus_write16(a & ~1u, 0xFFFF);
    EXPECT_EQ(bus_read8(a), 0u);
    EXPECT_EQ(bus_read16(a & ~1u), 0u);
    EXPECT_EQ(bus_read32(a & ~1u), 0u);
  }
}

}  // namespace
}  // namespace koru::test
