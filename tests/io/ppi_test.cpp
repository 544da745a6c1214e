// The PPI's ports, the joystick select lines and port C's bit set and reset.

#include "io/io_ppi.h"

#include <gtest/gtest.h>

#include "cpu/memory.h"
#include "io/io_joy.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

constexpr uint32_t kPortA = 0xE9A001;
constexpr uint32_t kPortB = 0xE9A003;
constexpr uint32_t kPortC = 0xE9A005;
constexpr uint32_t kControl = 0xE9A007;

using PpiTest = IoTest;

TEST_F(PpiTest, RegistersStartAtFF) {
  for (uint32_t a = 0xE9A000; a < 0xE9A010; ++a) EXPECT_EQ(bus_read8(a), 0xFFu) << std::hex << a;
}

TEST_F(PpiTest, SelectLinesChooseTheHalfOfThePadOutput) {
  ppi_reg_store(kPpiPortA, 0x12);
  ppi_reg_store(kPpiPortAHigh, 0x34);
  ppi_reg_store(kPpiPortB, 0x56);
  ppi_reg_store(kPpiPortBHigh, 0x78);
  struct Case {
    uint8_t port_c;
    uint32_t a, b;
  } cases[] = {{0x00, 0x12, 0x56}, {0x10, 0x34, 0x56}, {0x20, 0x12, 0x78}, {0x30, 0x34, 0x78}, {0x0F, 0x12, 0x56}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port_c);
    bus_write8(kPortC, c.port_c);
    EXPECT_EQ(bus_read8(kPortA), c.a);
    EXPECT_EQ(bus_read8(kPortB), c.b);
  }
  // The high-byte registers read by their own address, and a mirror of port A past the
  // registers, show the stored bytes without the select line.
  EXPECT_EQ(bus_read8(0xE9A009), 0x34u);
  bus_write8(kPortC, 0x10);
  EXPECT_EQ(bus_read8(0xE9A011), 0x12u);
}

TEST_F(PpiTest, OnlyReadsOfThePortsStartThePollWindow) {
  bus_read8(0xE9A009);
  bus_read8(0xE9A011);
  EXPECT_EQ(machine.joy.port[0].read_countdown, 0u);
  bus_read8(kPortA);
  EXPECT_EQ(machine.joy.port[0].read_countdown, kPollWindow);
  EXPECT_EQ(machine.joy.port[1].read_countdown, 0u);
  bus_read16(0xE9A002);  // a word read reaches the odd byte
  EXPECT_EQ(machine.joy.port[1].read_countdown, kPollWindow);
}

TEST_F(PpiTest, ControlBitSetAndResetMovesOnePortCBit) {
  bus_write8(kPortC, 0x00);
  struct Case {
    uint8_t control;
    uint8_t port_c;
  } cases[] = {{0x09, 0x10}, {0x0B, 0x30}, {0x08, 0x20}, {0x01, 0x21}, {0x80, 0x21}, {0x0A, 0x01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    bus_write8(kControl, c.control);
    EXPECT_EQ(ppi_port_c(), c.port_c);
    EXPECT_EQ(bus_read8(kControl), c.control);  // stored, bit 7 set or not
  }
}

TEST_F(PpiTest, WidthsAndUnwritableRegisters) {
  bus_write8(kPortC, 0x00);  // both select lines 0
  bus_write8(kPortA, 0x12);
  EXPECT_EQ(bus_read8(kPortA), 0x12u);  // until a key event or a poll recomputes it
  EXPECT_EQ(bus_read16(0xE9A000), 0x0012u);
  bus_write16(0xE9A002, 0xAB56);  // the low byte to port B
  EXPECT_EQ(bus_read8(kPortB), 0x56u);
  EXPECT_EQ(bus_read32(0xE9A000), 0x00120056u);
  bus_write32(0xE9A004, 0x11223344);  // bits 16-23 to port C, bits 0-7 to the control register
  EXPECT_EQ(ppi_port_c(), 0x22u);
  EXPECT_EQ(bus_read8(kControl), 0x44u);
  bus_write8(0xE9A000, 0x77);  // the even registers below 8 take writes too
  EXPECT_EQ(bus_read8(0xE9A000), 0x77u);
  for (uint32_t a : {0xE9A008u, 0xE9A009u, 0xE9A00Bu, 0xE9A011u, 0xE9BFFFu}) {
    bus_write8(a, 0x00);
  }
  EXPECT_EQ(bus_read8(0xE9A009), 0xFFu);
  EXPECT_EQ(bus_read8(0xE9A00B), 0xFFu);
  EXPECT_EQ(bus_read8(0xE9A011), 0x12u);
}

}  // namespace
}  // namespace koru::test
