// Block transfers of agents other than the CPU (the disk service, the host drive): plain
// RAM straight, every device through its handlers as a supervisor's cycles, up to the
// first byte the bus refuses.

#include <gtest/gtest.h>

#include <vector>

#include "cpu/memory.h"
#include "io/io_area.h"
#include "support/io_fixture.h"
#include "video/io_spr.h"
#include "video/vid_text.h"

namespace koru::test {
namespace {

using BlockTransferTest = IoTest;

std::vector<uint8_t> counting(uint32_t n, uint8_t first = 1) {
  std::vector<uint8_t> bytes(n);
  for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// Each device sees the block as if the CPU had stored it byte by byte.
TEST_F(BlockTransferTest, DevicesTakeTheBlockThroughTheirHandlers) {
  std::vector<uint8_t> data = counting(64);

  // The sprite controller's pattern memory keeps words of its own.
  ASSERT_EQ(write_block(0xEB8000, data.data(), 64), 64u);
  EXPECT_EQ(machine.sprite.mem[kPcgWord], 0x0102);
  EXPECT_EQ(machine.sprite.mem[kPcgWord + 31], 0x3F40);

  // Text VRAM marks the lines it fills and applies the CRTC's access controls: with
  // simultaneous access to planes 0 and 1, both take the block.
  machine.video.text_written[4] = machine.video.text_written[5] = 0;
  machine.crtc.reg[21] = 0x0130;
  ASSERT_EQ(write_block(kTextVramBase + 4 * 128, data.data(), 64), 64u);
  machine.crtc.reg[21] = 0;
  EXPECT_EQ(machine.video.text_written[4], 1);
  EXPECT_EQ(machine.video.text_written[5], 0);
  EXPECT_EQ(bus_read8(kTextVramBase + 4 * 128 + 63), 64u);
  EXPECT_EQ(bus_read8(kTextVramBase + kTextPlaneSize + 4 * 128), 1u);

  // The SRAM takes nothing while it is write-protected.
  set_sram_write_enable(0);
  machine.sram.modified = 0;
  EXPECT_EQ(write_block(0xED0100, data.data(), 4), 4u);
  EXPECT_EQ(bus_read8(0xED0100), 0u);
  set_sram_write_enable(0x31);
  EXPECT_EQ(write_block(0xED0100, data.data(), 4), 4u);
  EXPECT_EQ(bus_read8(0xED0100), 1u);
  EXPECT_EQ(machine.sram.modified, 1u);

  // Reads see each device as the CPU does.
  std::vector<uint8_t> back(64);
  EXPECT_EQ(read_block(0xEB8000, back.data(), 64), 64u);
  EXPECT_EQ(back, data);
}

TEST_F(BlockTransferTest, SupervisorCyclesThatStopAtTheFirstRefusedByte) {
  std::vector<uint8_t> data = counting(32);
  std::vector<uint8_t> back(32);
  machine.cpu.store_sr(0x0000);  // a user program asked: the cycles are the service's
  uint32_t n[3] = {};
  // Inside an instruction, where a refused or protected access would raise an exception.
  EXPECT_FALSE(faults([&] {
    n[0] = write_block(0x1F0, data.data(), 32);     // RAM the area set protects from user writes
    n[1] = write_block(0x3FFFF0, data.data(), 32);  // main memory ends at 4 MB
    n[2] = read_block(0x3FFFF0, back.data(), 32);
  }));
  EXPECT_EQ(n[0], 32u);
  EXPECT_EQ(bus_read8(0x20F), 32u);
  EXPECT_EQ(n[1], 16u);
  EXPECT_EQ(bus_read8(0x3FFFFF), 16u);
  EXPECT_EQ(n[2], 16u);
  // The CPU's mode and the bus's probe state are as before.
  EXPECT_EQ(machine.cpu.sys & kSrS, 0u);
  EXPECT_EQ(machine.bus.probe_mode, 0u);
  EXPECT_EQ(machine.bus.probe_error, 0u);
}

}  // namespace
}  // namespace koru::test
