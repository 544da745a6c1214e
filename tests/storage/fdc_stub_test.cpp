// The floppy controller stub's status, registers and statistics.

#include "storage/io_fd.h"

#include <gtest/gtest.h>

#include "app/init.h"
#include "cpu/memory.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

using FdcStubTest = IoTest;

// Busy toggles on every status read and the direction on every other one, so polling
// for either state moves on; request-for-master stays set.
TEST_F(FdcStubTest, StatusReadsCycle) {
  const uint32_t expected[] = {0x90, 0xC0, 0xD0, 0x80, 0x90, 0xC0};
  for (uint32_t want : expected) EXPECT_EQ(bus_read8(0xE94001), want);
  EXPECT_EQ(machine.fdc.access_count, 6);
  EXPECT_EQ(machine.fdc.last_address, 0xE94001u);
  // A written status is where the toggling continues.
  bus_write8(0xE94001, 0x00);
  EXPECT_EQ(bus_read8(0xE94001), 0x90u);
}

TEST_F(FdcStubTest, RegistersStoreBytesAndCountEveryAccess) {
  bus_write8(0xE94003, 0x12);
  bus_write8(0xE94007, 0x34);
  EXPECT_EQ(bus_read8(0xE94003), 0x12u);
  EXPECT_EQ(bus_read8(0xE94007), 0x34u);
  EXPECT_EQ(machine.fdc.access_count, 4);
  EXPECT_EQ(machine.fdc.last_address, 0xE94007u);
  // A word is two byte accesses, high byte first: the status toggles on the low half.
  EXPECT_EQ(bus_read16(0xE94000), 0x0090u);
  EXPECT_EQ(machine.fdc.access_count, 6);
  EXPECT_EQ(machine.fdc.last_address, 0xE94001u);
}

TEST_F(FdcStubTest, AddressesFrom0xE94008ReadZeroAndAreNotCounted) {
  bus_write8(0xE94003, 0x12);
  const int count = machine.fdc.access_count;
  bus_write8(0xE9400B, 0x55);  // would land on the data register if it were stored
  EXPECT_EQ(bus_read8(0xE94009), 0u);
  EXPECT_EQ(bus_read8(0xE95FFF), 0u);
  EXPECT_EQ(machine.fdc.access_count, count);
  EXPECT_EQ(machine.fdc.last_address, 0xE94003u);
  EXPECT_EQ(machine.fdc.reg[3], 0x12u);
}

TEST_F(FdcStubTest, MachineResetRestartsTheStatisticsOnly) {
  bus_write8(0xE94005, 0x77);
  bus_read8(0xE94001);
  machine_reset();
  EXPECT_EQ(machine.fdc.access_count, 0);
  EXPECT_EQ(machine.fdc.last_address, 0u);
  EXPECT_EQ(machine.fdc.reg[5], 0x77u);
  EXPECT_EQ(bus_read8(0xE94001), 0xC0u);  // the status goes on from 0x90
}

}  // namespace
}  // namespace koru::test
