// The bus: byte order, address and bus errors, probe mode, the area set's protection, the
// read and write watches.

#include "cpu/memory.h"

#include <gtest/gtest.h>

#include "cpu/mc68_etc.h"
#include "support/cpu_fixture.h"

namespace koru::test {
namespace {

using BusTest = CpuTest;

TEST_F(BusTest, RamIsBigEndian) {
  bus_write32(0x1000, 0x12345678);
  // Single bytes are checked because a long written and read back would match in either byte
  // order: the top byte 0x12 must lie at 0x1000, the bottom byte 0x78 at 0x1003.
  EXPECT_EQ(peek8(0x1000), 0x12u);
  EXPECT_EQ(peek8(0x1003), 0x78u);
  EXPECT_EQ(bus_read16(0x1002), 0x5678u);
  EXPECT_EQ(bus_read8(0x1003), 0x78u);
  EXPECT_EQ(bus_read32(0x1000), 0x12345678u);
  bus_write16(0x2000, 0xABCD);
  EXPECT_EQ(peek8(0x2000), 0xABu);
  // The address is taken modulo 16 MB.
  EXPECT_EQ(bus_read32(0x01001000), 0x12345678u);
}

TEST_F(BusTest, OddWordReadIsAnAddressError) {
  cpu().store_sr(0x2700);
  EXPECT_TRUE(faults([] { bus_read16(0x1001); }));
  EXPECT_EQ(cpu().fault_address, 0x1001u);
  // 0x15 is the read bit 0x10 plus function code 5, supervisor data, hence the SR loaded above.
  // The write below gives 0x05, the same code with the read bit clear.
  EXPECT_EQ(cpu().fault_status, 0x15u);
  // The check is made on the full address: 0x01000001 is odd.
  EXPECT_TRUE(faults([] { bus_read32(0x01000001); }));
  EXPECT_EQ(cpu().fault_address, 0x01000001u);
  EXPECT_TRUE(faults([] { bus_write16(0x1003, 0); }));
  EXPECT_EQ(cpu().fault_status, 0x05u);
}

TEST_F(BusTest, ProbeModeRecordsInsteadOfFaulting) {
  install_default_pages();
  install_ram_pages(0x0E);  // the flat bus: 16 MB of RAM
  // Page 119 starts at 119 x 0x20000 = 0xEE0000. The default handlers must go in after the RAM
  // pages, which would otherwise cover it.
  set_page_reads(119, default_read8, default_read16, default_read32);
  set_page_writes(119, default_write8, default_write16, default_write32);
  struct Case {
    ProbeResult r;
    uint32_t error;
  } cases[] = {
      // clang-format off
      {probe_read16(0x1001), kProbeOddRead},
      {probe_read32(0x1003), kProbeOddRead},
      {probe_read8(0xEE0000), kProbeUnmappedRead},
      {probe_read16(0x1000), kProbeOk},
      // clang-format on
  };
  // The probes already ran while the table was initialised; the loop only compares the errors they
  // returned.
  for (const Case& c : cases) EXPECT_EQ(c.r.error, c.error);
  EXPECT_EQ(probe_write16(0x1001, 1), static_cast<uint32_t>(kProbeOddWrite));
  EXPECT_EQ(probe_write16(0xEE0000, 1), static_cast<uint32_t>(kProbeUnmappedWrite));
  // A failed probe must leave neither the mode nor its error behind on the bus.
  EXPECT_EQ(machine.bus.probe_mode, 0u);
  EXPECT_EQ(machine.bus.probe_error, 0u);
}

TEST_F(BusTest, IdleAccessesNeverFault) {
  set_page_reads(119, default_read8, default_read16, default_read32);
  machine.cpu.cpu_idle = 1;
  uint32_t sp = a(7);
  EXPECT_EQ(bus_read8(0xEE0000), 0u);
  EXPECT_EQ(bus_read16(0x1001), 0u);
  EXPECT_EQ(a(7), sp);  // no frame was built
}

TEST_F(BusTest, UnmappedPagesAreBusErrors) {
  // With 4 MB of RAM, 0x400000 is the first address past the end. The pages are installed again
  // after the size changes below, and the same read then succeeds.
  machine.ram_size = 0x400000;
  install_default_pages();
  install_ram_pages(0x0E);
  EXPECT_TRUE(faults([] { bus_read8(0x400000); }));
  EXPECT_EQ(cpu().fault_address, 0x400000u);
  machine.ram_size = 0xC00000;
  install_ram_pages(0x0E);
  EXPECT_FALSE(faults([] { bus_read8(0x400000); }));
}

TEST_F(BusTest, AreaSetProtectsLowRamFromUserWrites) {
  machine.ram_size = 0x400000;
  struct Case {
    // The cases straddle each limit: 255 protects sixteen pages of 0x20000 bytes, so 0x1FFFFF
    // faults and 0x200000 does not; 0x0F protects one page, and 0x0E leaves even 0x400 writable.
    uint32_t area_set;
    uint32_t address;
    bool violation;
  } cases[] = {
      // clang-format off
      {255, 0x1FFFFF, true}, {255, 0x200000, false}, {0x0F, 0x01FFFF, true},
      {0x0F, 0x020000, false}, {0x0E, 0x000400, false},
      // clang-format on
  };
  for (const Case& c : cases) {
    install_default_pages();
    install_ram_pages(c.area_set);
    cpu().store_sr(0x0000);  // user mode
    cpu().regs[15] = cpu().usp;
    // Cleared first, so that the byte read back shows whether 0x5A arrived: a violation must also
    // leave memory unchanged.
    poke8(c.address, 0);
    bool faulted = faults([&] { bus_write8(c.address, 0x5A); });
    EXPECT_EQ(faulted, c.violation) << std::hex << c.area_set << " " << c.address;
    EXPECT_EQ(peek8(c.address), c.violation ? 0u : 0x5Au);
    // Supervisor writes are always allowed.
    cpu().store_sr(0x2700);
    EXPECT_FALSE(faults([&] { bus_write8(c.address, 0x33); }));
  }
}

TEST_F(BusTest, ReadWatchRanges) {
  // The end is exclusive, and one byte inside the range is enough: a long at 0x1FFE covers 0x1FFE
  // to 0x2001 and hits, a word there ends at 0x1FFF and misses.
  set_read_watch({1, 0x2000, 0x2002});
  machine.bus.watch_delay = 5;
  struct Case {
    uint32_t address;
    int size;
    bool hit;
  } cases[] = {
      // clang-format off
      {0x1FFE, 4, true}, {0x2001, 1, true}, {0x2002, 1, false}, {0x1FFC, 2, false}, {0x1FFE, 2, false},
      {0x2000, 2, true},
      // clang-format on
  };
  for (const Case& c : cases) {
    // A hit loads the countdown from the non-zero delay, so clearing it here makes it a hit flag
    // for this case alone.
    machine.bus.watch_countdown = 0;
    cpu().cpu_idle = 0;
    if (c.size == 1) bus_read8(c.address);
    if (c.size == 2) bus_read16(c.address);
    if (c.size == 4) bus_read32(c.address);
    cpu().cpu_idle = 1;
    EXPECT_EQ(machine.bus.watch_countdown != 0, c.hit) << std::hex << c.address << " size " << c.size;
    if (c.hit) {
      // The start of the access is recorded, even when it lies below the range, as with the long
      // at 0x1FFE.
      EXPECT_EQ(machine.bus.watch_hit_address, c.address);
      EXPECT_EQ(machine.bus.watch_hit_kind, c.size == 1 ? 'r' : 'R');
    }
  }
  // A misaligned word read faults before the watch is consulted.
  machine.bus.watch_countdown = 0;
  EXPECT_TRUE(faults([] { bus_read16(0x2001); }));
  EXPECT_EQ(machine.bus.watch_countdown, 0u);
  // The debugger's own reads never trigger.
  bus_read8(0x2000);
  EXPECT_EQ(machine.bus.watch_countdown, 0u);
}

TEST_F(BusTest, WriteWatchStillStores) {
  set_write_watch({1, 0x3000, 0x3001});
  machine.bus.watch_delay = 1;
  cpu().cpu_idle = 0;
  bus_write8(0x3000, 0x77);
  cpu().cpu_idle = 1;
  EXPECT_EQ(peek8(0x3000), 0x77u);
  EXPECT_EQ(machine.bus.watch_hit_kind, 'w');
  // The access only arms the countdown with the full delay; it does not count down itself.
  EXPECT_EQ(machine.bus.watch_countdown, 1u);
}

}  // namespace
}  // namespace koru::test
