// The DMA controller's registers, transfers, address steps and error codes.

#include "io/io_dma.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/init.h"
#include "cpu/mc68_etc.h"
#include "cpu/memory.h"
#include "support/io_fixture.h"
#include "video/io_spr.h"

namespace koru::test {
namespace {

constexpr uint32_t kChannel2 = 0xE84080;
constexpr uint32_t kSource = 0x10000;
constexpr uint32_t kDest = 0x20000;

// The machine's bus with its I/O page; the source block holds 1, 2, 3, ...
class DmaTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    for (uint32_t i = 0; i < 64; ++i) machine.ram[kSource + i] = static_cast<uint8_t>(i + 1);
  }

  static void set8(uint32_t offset, uint32_t v) { bus_write8(kChannel2 + offset, v); }
  static void set16(uint32_t offset, uint32_t v) { bus_write16(kChannel2 + offset, v); }
  static void set32(uint32_t offset, uint32_t v) { bus_write32(kChannel2 + offset, v); }
  static uint32_t get8(uint32_t offset) { return bus_read8(kChannel2 + offset); }

  // A no-chain transfer of `count` operands from kSource to kDest, started through CCR.
  static void setup_block(uint32_t dcr, uint32_t ocr, uint32_t scr, uint32_t count) {
    set8(kDmaDcr, dcr);
    set8(kDmaOcr, ocr);
    set8(kDmaScr, scr);
    set16(kDmaMtc, count);
    set32(kDmaMar, kSource);
    set32(kDmaDar, kDest);
  }
  static void start(uint32_t ccr = 0x80) { set8(kDmaCcr, ccr); }
};

// A device as the destination takes the operands through its handlers: a program's
// patterns copied into the sprite controller's pattern memory.
TEST_F(DmaTest, WordCopyIntoTheSpritePatterns) {
  setup_block(0x08, 0x10, 0x05, 8);
  set32(kDmaDar, 0xEB8000);
  start();
  EXPECT_EQ(get8(kDmaCsr), 0xE0u);
  EXPECT_EQ(machine.sprite.mem[kPcgWord], 0x0102);
  EXPECT_EQ(machine.sprite.mem[kPcgWord + 7], 0x0F10);
  EXPECT_EQ(machine.sprite.mem[kPcgWord + 8], 0);
}

TEST_F(DmaTest, CsrWriteClearsWrittenOnesAndSetsCoc) {
  struct Case {
    uint8_t before, written, after;
  } cases[] = {
      // clang-format off
      {0x00, 0xFF, 0x80}, {0xE0, 0x70, 0x80}, {0xE0, 0x40, 0xA0}, {0x10, 0x00, 0x90}, {0x18, 0x10, 0x88},
      // clang-format on
  };
  for (uint32_t channel_base : {0x00u, 0x40u, 0x80u, 0xC0u}) {
    for (const Case& c : cases) {
      machine.dma.reg[channel_base] = c.before;
      bus_write8(0xE84000 + channel_base, c.written);
      EXPECT_EQ(machine.dma.reg[channel_base], c.after) << std::hex << channel_base << " " << int{c.before};
    }
  }
  // The other registers keep what is written; a word write reaches CSR through its rule.
  bus_write16(0xE84000, 0xFF12);
  EXPECT_EQ(bus_read16(0xE84000), 0x8012u);
  set32(kDmaBar, 0x12345678);
  EXPECT_EQ(bus_read32(kChannel2 + kDmaBar), 0x12345678u);
}

TEST_F(DmaTest, ByteCopyThroughA16BitPortLeavesTheRegistersAsWritten) {
  setup_block(0x08, 0x00, 0x05, 16);
  start();
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(machine.ram[kDest + i], i + 1) << i;
  EXPECT_EQ(machine.ram[kDest + 16], 0u);
  EXPECT_EQ(get8(kDmaCsr), 0xE0u);
  EXPECT_EQ(get8(kDmaCer), 0x00u);
  EXPECT_EQ(bus_read32(kChannel2 + kDmaMar), kSource);
  EXPECT_EQ(bus_read32(kChannel2 + kDmaDar), kDest);
  EXPECT_EQ(bus_read16(kChannel2 + kDmaMtc), 16u);
}

// Operand sizes, address steps, the 8-bit port, device types and the direction. The
// expected bytes are the destination's; everything else there stays 0.
TEST_F(DmaTest, OperandSizesAndAddressSteps) {
  using Bytes = std::vector<std::pair<uint32_t, uint8_t>>;
  struct Case {
    const char* what;
    uint8_t dcr, ocr, scr;
    uint16_t count;
    uint32_t mar;
    Bytes expected;  // (offset from kDest, value)
  } cases[] = {
      // clang-format off
      {"8-bit port: every other device byte", 0x00, 0x00, 0x05, 4, kSource, {{0, 1}, {2, 2}, {4, 3}, {6, 4}}},
      {"words, 16-bit port", 0x08, 0x10, 0x05, 2, kSource, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
      {"words, 8-bit port: two bytes each", 0x00, 0x10, 0x05, 2, kSource, {{0, 1}, {2, 2}, {4, 3}, {6, 4}}},
      {"longs, memory counting down", 0x08, 0x20, 0x09, 2, kSource + 4,
       {{0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 1}, {5, 2}, {6, 3}, {7, 4}}},
      {"OCR size 3 is a byte", 0x08, 0x30, 0x05, 2, kSource, {{0, 1}, {1, 2}}},
      {"device address held by SCR", 0x08, 0x00, 0x04, 3, kSource, {{0, 3}}},
      {"memory address held by SCR", 0x08, 0x00, 0x01, 3, kSource, {{0, 1}, {1, 1}, {2, 1}}},
      {"device type 2 holds the device address", 0x28, 0x00, 0x05, 3, kSource, {{0, 3}}},
      {"device type 1 counts", 0x18, 0x00, 0x05, 2, kSource, {{0, 1}, {1, 2}}},
      // clang-format on
  };
  for (const Case& c : cases) {
    for (uint32_t i = 0; i < 16; ++i) machine.ram[kDest + i] = 0;
    setup_block(c.dcr, c.ocr, c.scr, c.count);
    set32(kDmaMar, c.mar);
    set8(kDmaCsr, 0xFF);
    start();
    EXPECT_EQ(get8(kDmaCsr), 0xE0u) << c.what;
    for (uint32_t i = 0; i < 16; ++i) {
      uint8_t want = 0;
      for (auto [offset, value] : c.expected) {
        if (offset == i) want = value;
      }
      EXPECT_EQ(machine.ram[kDest + i], want) << c.what << ", byte " << i;
    }
  }
}

TEST_F(DmaTest, DeviceToMemoryReadsAtDar) {
  setup_block(0x08, 0x80, 0x05, 4);
  set32(kDmaMar, kDest);
  set32(kDmaDar, kSource);
  start();
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(machine.ram[kDest + i], i + 1);
}

TEST_F(DmaTest, AStartWithStatusStillSetIsATimingError) {
  setup_block(0x08, 0x00, 0x05, 4);
  start();
  ASSERT_EQ(get8(kDmaCsr), 0xE0u);
  clear_address_space();
  start();
  EXPECT_EQ(get8(kDmaCsr), 0x10u);
  EXPECT_EQ(get8(kDmaCer), 0x02u);
  EXPECT_EQ(machine.ram[kDest], 0u);  // nothing moved
  // Clearing the status lets the next start run (0x70 clears exactly the three bits).
  set8(kDmaCsr, 0x70);
  machine.ram[kSource] = 0x5A;
  start();
  EXPECT_EQ(get8(kDmaCsr), 0xE0u);
  EXPECT_EQ(get8(kDmaCer), 0x00u);
  EXPECT_EQ(machine.ram[kDest], 0x5Au);
}

TEST_F(DmaTest, ErrorCodes) {
  struct Case {
    const char* what;
    uint8_t ocr;
    uint16_t mtc;
    uint32_t mar, dar;
    uint8_t cer;
  } cases[] = {
      // clang-format off
      {"chain mode 1", 0x04, 4, kSource, kDest, 0x01},
      {"zero count", 0x00, 0, kSource, kDest, 0x0D},
      {"odd word read", 0x10, 2, kSource + 1, kDest, 0x05},
      {"odd word write", 0x10, 2, kSource, kDest + 1, 0x05},
      {"unmapped read", 0x00, 4, 0xEE0000, kDest, 0x09},
      {"unmapped write", 0x00, 4, kSource, 0xEE0000, 0x09},
      // clang-format on
  };
  for (const Case& c : cases) {
    setup_block(0x08, c.ocr, 0x05, c.mtc);
    set32(kDmaMar, c.mar);
    set32(kDmaDar, c.dar);
    set8(kDmaCsr, 0xFF);
    start();
    EXPECT_EQ(get8(kDmaCsr), 0x10u) << c.what;
    EXPECT_EQ(get8(kDmaCer), c.cer) << c.what;
  }
  EXPECT_EQ(machine.bus.probe_mode, 0u);
  EXPECT_EQ(machine.cpu.sr(), 0x2700u);
}

// A chain whose second block lies at 0xEE0000 stops there: the first block arrives, the
// failed read writes nothing, and the error vector is presented at level 3.
TEST_F(DmaTest, BusFailureStopsTheTransferAndRaisesTheErrorVector) {
  constexpr uint32_t kTable = 0x30000;
  store_be32(machine.ram + kTable, kSource);
  store_be16(machine.ram + kTable + 4, 2);
  store_be32(machine.ram + kTable + 6, 0xEE0000);
  store_be16(machine.ram + kTable + 10, 2);
  machine.ram[kDest + 2] = 0xAA;
  setup_block(0x08, 0x08, 0x05, 0);
  set16(kDmaBtc, 2);
  set32(kDmaBar, kTable);
  set8(kDmaNiv, 0x40);
  set8(kDmaEiv, 0x41);
  machine.cpu.store_sr(0x2000);
  EXPECT_FALSE(faults([] { start(0x88); }));
  EXPECT_EQ(get8(kDmaCsr), 0x10u);
  EXPECT_EQ(get8(kDmaCer), 0x09u);
  EXPECT_EQ(machine.ram[kDest], 1u);
  EXPECT_EQ(machine.ram[kDest + 1], 2u);
  EXPECT_EQ(machine.ram[kDest + 2], 0xAAu);
  EXPECT_EQ(dmac_interrupt_vector(), 0x41u);
  ASSERT_EQ(machine.queue.slot[kSlotDmac], 1);
  ASSERT_EQ(machine.queue.next_slot, static_cast<uint32_t>(kSlotDmac));
  expire();
  EXPECT_EQ(machine.cpu.irq.pending, 1u);
  EXPECT_EQ(machine.cpu.irq.level, 3u);
  EXPECT_EQ(machine.cpu.irq.vector_offset, 0x41u * 4);
}

TEST_F(DmaTest, CompletionInterruptOnlyWithCcrBit3) {
  setup_block(0x08, 0x00, 0x05, 4);
  set8(kDmaNiv, 0x40);
  set8(kDmaEiv, 0x41);
  start(0x80);
  EXPECT_EQ(machine.queue.slot[kSlotDmac], 0);
  set8(kDmaCsr, 0xFF);
  start(0x88);
  EXPECT_EQ(dmac_interrupt_vector(), 0x40u);
  EXPECT_EQ(machine.queue.slot[kSlotDmac], 1);
}

// The controller's cycles are supervisor accesses: user mode does not stop a copy into
// protected low RAM, and the status register comes back unchanged.
TEST_F(DmaTest, TransferRunsAsSupervisorAndRestoresTheStatusRegister) {
  setup_block(0x08, 0x00, 0x05, 4);
  machine.cpu.store_sr(0x0015);
  EXPECT_FALSE(faults([] { start(); }));
  EXPECT_EQ(get8(kDmaCsr), 0xE0u);
  EXPECT_EQ(machine.ram[kDest + 3], 4u);
  EXPECT_EQ(machine.cpu.sr(), 0x0015u);
}

// Chained blocks go to the device address in turn, each continuing where the last ended.
TEST_F(DmaTest, ArrayChainGathersBlocks) {
  constexpr uint32_t kTable = 0x30000;
  store_be32(machine.ram + kTable, kSource + 8);
  store_be16(machine.ram + kTable + 4, 2);
  store_be32(machine.ram + kTable + 6, kSource);
  store_be16(machine.ram + kTable + 10, 3);
  setup_block(0x08, 0x08, 0x05, 0);
  set16(kDmaBtc, 2);
  set32(kDmaBar, kTable);
  start();
  EXPECT_EQ(get8(kDmaCsr), 0xE0u);
  const uint8_t want[6] = {9, 10, 1, 2, 3, 0};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(machine.ram[kDest + i], want[i]) << i;
  EXPECT_EQ(bus_read16(kChannel2 + kDmaBtc), 2u);
}

TEST_F(DmaTest, ArrayChainCountErrors) {
  constexpr uint32_t kTable = 0x30000;
  setup_block(0x08, 0x08, 0x05, 0);
  set32(kDmaBar, kTable);
  set16(kDmaBtc, 0);
  start();
  EXPECT_EQ(get8(kDmaCer), 0x0Du);
  // An entry of count 0 ends the chain after the blocks before it.
  store_be32(machine.ram + kTable, kSource);
  store_be16(machine.ram + kTable + 4, 1);
  store_be32(machine.ram + kTable + 6, kSource);
  set16(kDmaBtc, 2);
  set8(kDmaCsr, 0xFF);
  start();
  EXPECT_EQ(get8(kDmaCer), 0x0Du);
  EXPECT_EQ(machine.ram[kDest], 1u);
  // A table that cannot be read is a bus error, not a count error.
  set32(kDmaBar, 0xEE0000);
  set8(kDmaCsr, 0xFF);
  start();
  EXPECT_EQ(get8(kDmaCer), 0x09u);
}

TEST_F(DmaTest, LinkArrayChainFollowsLinksToZero) {
  constexpr uint32_t kFirst = 0x30000;
  constexpr uint32_t kSecond = 0x30100;
  store_be32(machine.ram + kFirst, kSource + 4);
  store_be16(machine.ram + kFirst + 4, 2);
  store_be32(machine.ram + kFirst + 6, kSecond);
  store_be32(machine.ram + kSecond, kSource);
  store_be16(machine.ram + kSecond + 4, 1);
  store_be32(machine.ram + kSecond + 6, 0);
  setup_block(0x08, 0x0C, 0x05, 0);
  set32(kDmaBar, kFirst);
  start();
  EXPECT_EQ(get8(kDmaCsr), 0xE0u);
  const uint8_t want[4] = {5, 6, 1, 0};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(machine.ram[kDest + i], want[i]) << i;
}

// Links that form a cycle end the operation with a count error instead of copying for ever.
TEST_F(DmaTest, LinkArrayChainCycleEnds) {
  constexpr uint32_t kEntry = 0x30000;
  store_be32(machine.ram + kEntry, kSource);
  store_be16(machine.ram + kEntry + 4, 1);
  store_be32(machine.ram + kEntry + 6, kEntry);
  setup_block(0x08, 0x0C, 0x04, 0);  // the device address holds: each block rewrites kDest
  set32(kDmaBar, kEntry);
  start();
  EXPECT_EQ(get8(kDmaCsr), 0x10u);
  EXPECT_EQ(get8(kDmaCer), 0x0Du);
  EXPECT_EQ(machine.ram[kDest], 1u);
}

// A transfer that writes channel 2's CCR with the start bit does not start itself again.
TEST_F(DmaTest, WritingItsOwnStartBitDoesNotRestartTheChannel) {
  for (uint32_t i = 0; i < 8; ++i) machine.ram[kSource + i] = 0x80;
  setup_block(0x28, 0x00, 0x05, 8);
  set32(kDmaDar, kChannel2 + kDmaCcr);
  start();
  EXPECT_EQ(get8(kDmaCsr), 0xE0u);
  EXPECT_EQ(get8(kDmaCcr), 0x80u);
  EXPECT_EQ(machine.dma.transfer_running, 0u);
}

TEST_F(DmaTest, MachineResetEndsProbeMode) {
  machine.bus.probe_mode = 1;
  machine_reset();
  EXPECT_EQ(machine.bus.probe_mode, 0u);
}

}  // namespace
}  // namespace koru::test
