// The I/O page and the upper quarter: the area set, the system port, unassigned addresses,
// silent slots, the SCSI window.

#include "io/io_area.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/io_fixture.h"

namespace koru::test {
namespace {

using IoAreaTest = IoTest;

TEST_F(IoAreaTest, AreaSetIsWriteOnlyAtOddAddresses) {
  EXPECT_TRUE(faults([] { bus_read8(0xE86001); }));
  EXPECT_TRUE(faults([] { bus_write8(0xE86000, 0x0F); }));
  struct Case {
    uint8_t value;
    uint32_t protected_pages;
  } cases[] = {{0x0F, 1}, {0x0E, 0}, {0xFF, 16}, {0x1F, 2}};
  for (const Case& c : cases) {
    EXPECT_FALSE(faults([&] { bus_write8(0xE86001, c.value); }));
    EXPECT_EQ(machine.area_set.value, c.value);
    for (uint32_t page = 0; page < 17; ++page) {
      bool guarded = machine.bus.write8[page] == protected_write8;
      EXPECT_EQ(guarded, page < c.protected_pages) << "value " << int(c.value) << " page " << page;
    }
  }
}

TEST_F(IoAreaTest, SystemPort) {
  bus_write8(0xE8E007, 0x00);
  EXPECT_EQ(bus_read8(0xE8E007), 0x08u);  // bit 3 always reads 1
  EXPECT_EQ(bus_read8(0xE8E011), 0u);     // past the block
  // A word write stores its low byte at address + 1: 0x34 is no SRAM write enable.
  bus_write16(0xE8E00C, 0x1234);
  EXPECT_EQ(machine.system_port.reg[0xD], 0x34);
  machine.sram.modified = 0;
  bus_write8(0xED0100, 0x55);
  EXPECT_EQ(machine.ram[0xED0100], 0);
  bus_write8(0xE8E00D, 0x31);
  bus_write8(0xED0100, 0x55);
  EXPECT_EQ(machine.ram[0xED0100], 0x55);
}

TEST_F(IoAreaTest, PowerOffOnTheSecondWriteSinceOffsetZero) {
  bus_write8(0xE8E00F, 0x00);
  bus_write8(0xE8E000, 0x00);  // starts the count again
  bus_write8(0xE8E00F, 0x0F);
  EXPECT_EQ(run_flags_load() & kRunLeave, 0u);
  bus_write8(0xE8E00F, 0x0F);
  EXPECT_NE(run_flags_load() & kRunLeave, 0u);
}

TEST_F(IoAreaTest, MainMemoryGrowsBlankAndShrinksToUnassignedAddresses) {
  bus_write32(0x3FFFFC, 0x12345678);
  machine.ram[0x500000] = 0xEE;  // left from a machine that had more
  set_main_memory_size(0xC00000);
  EXPECT_EQ(machine.ram_size, 0xC00000u);
  EXPECT_EQ(bus_read32(0x3FFFFC), 0x12345678u) << "what was there stays";
  EXPECT_EQ(bus_read8(0x500000), 0u) << "memory put in is blank";
  bus_write16(0xBFFFFE, 0xABCD);
  EXPECT_EQ(bus_read16(0xBFFFFE), 0xABCDu);

  set_main_memory_size(0x100000);
  EXPECT_EQ(bus_read32(0x0FFFFC), 0u);
  for (uint32_t a : {0x100000u, 0x3FFFFCu, 0xBFFFFEu}) {
    EXPECT_TRUE(faults([a] { bus_read8(a); })) << std::hex << a;
    EXPECT_TRUE(faults([a] { bus_write8(a, 0); })) << std::hex << a;
  }
}

// A new memory size protects low RAM again until the program writes the area set, and
// the record says so: a state saved then must reload that protection.
TEST_F(IoAreaTest, NewMemorySizeRecordsTheProtectionItInstalls) {
  apply_area_set(0x10);
  set_main_memory_size(0x800000);
  EXPECT_EQ(machine.area_set.ram_protection, 255);
}

TEST_F(IoAreaTest, UnassignedAddressesAreBusErrors) {
  EXPECT_TRUE(faults([] { bus_read8(0xEE0000); }));
  EXPECT_TRUE(faults([] { bus_write16(0xEE0000, 0); }));
  EXPECT_TRUE(faults([] { bus_read8(0xEA0000); }));
  machine.midi.midi_enabled = 1;
  EXPECT_FALSE(faults([] { bus_read8(0xEAFA01); }));  // the MIDI board's window, while the board is there
  // Outside the SRAM in page 118: vanishing writes while disabled, bus errors once enabled.
  bus_write8(0xE8E00D, 0x00);
  EXPECT_FALSE(faults([] { bus_write8(0xEC0000, 1); }));
  bus_write8(0xE8E00D, 0x31);
  EXPECT_TRUE(faults([] { bus_write8(0xEC0000, 1); }));
  // The ROMs cannot be written.
  EXPECT_TRUE(faults([] { bus_write8(0xF00000, 1); }));
  EXPECT_TRUE(faults([] { bus_write16(0xFF0000, 1); }));
}

TEST_F(IoAreaTest, SilentSlotsReadZero) {
  for (uint32_t base : {0xE8C000u, 0xE96000u, 0xE9C000u}) {
    bus_write8(base + 1, 0xFF);
    EXPECT_EQ(bus_read8(base + 1), 0u);
    EXPECT_EQ(bus_read16(base + 0x100), 0u);
    EXPECT_EQ(bus_read32(base + 0x1FFC), 0u);
  }
  // The host drive port answers bytes only.
  EXPECT_TRUE(faults([] { bus_read16(0xE9E000); }));
}

TEST_F(IoAreaTest, ScsiWindowShowsTheStubOrTheIplRom) {
  uint8_t* rom = machine.ram + 0xFE0000;
  rom[0] = 0x12;
  rom[1] = 0x34;
  install_io_map();
  EXPECT_EQ(bus_read16(0xFC0000), 0x1234u);
  std::memcpy(rom + 0x100, "SCSI", 4);
  install_io_map();
  EXPECT_EQ(bus_read32(0xFC0000), 0x00FC0004u);
  EXPECT_EQ(bus_read16(0xFC0004), 0x4E75u);
  EXPECT_EQ(bus_read8(0xFD0007), 0x75u);
}

TEST_F(IoAreaTest, IplRomReadsMarkTheAccessMapOnlyInsideInstructions) {
  std::memset(machine.rom_access_map, 0, sizeof machine.rom_access_map);
  bus_read16(0xFE0010);  // the debugger's read: no mark
  EXPECT_EQ(machine.rom_access_map[0x10], 0);
  machine.cpu.cpu_idle = 0;
  bus_read8(0xFE0011);
  bus_read16(0xFE0020);
  bus_read32(0xFFFFFC);
  machine.cpu.cpu_idle = 1;
  EXPECT_EQ(machine.rom_access_map[0x11], 0x10);
  EXPECT_EQ(machine.rom_access_map[0x20], 0x20);
  EXPECT_EQ(machine.rom_access_map[0x1FFFC], 0x40);
}

}  // namespace
}  // namespace koru::test
