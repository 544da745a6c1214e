// The built-in sound library's ADPCM: DMA-fed decoding at the emulated time, chains,
// errors.

#include <gtest/gtest.h>

#include "io/io_dma.h"
#include "sound/io_adpcm.h"
#include "sound/x68sound.h"
#include "support/sound_fixture.h"

namespace koru::test {
namespace {

// The decoder's steps worked by hand: diff = step x (2 x magnitude + 1) / 8, the sign
// bit subtracts, the index moves by -1, -1, -1, -1, 2, 4, 6, 8 and the accumulator stays
// within 12 bits.
TEST(Msm6258Decode, KnownNibbleStream) {
  struct Step {
    uint32_t nibble;
    int32_t value, index;
  } steps[] = {
      {0x7, 30, 8},    // step 16: 16 x 15 / 8
      {0x7, 93, 16},   // step 34: 63
      {0xF, -43, 24},  // step 73: 136, subtracted
      {0x0, -24, 23},  // step 157: 19
      {0x8, -41, 22},  // step 143: 17, subtracted
      {0x3, 72, 21},   // step 130: 113
  };
  int32_t value = 0, index = 0;
  for (const Step& s : steps) {
    msm6258_decode(value, index, s.nibble);
    EXPECT_EQ(value, s.value) << "nibble " << s.nibble;
    EXPECT_EQ(index, s.index) << "nibble " << s.nibble;
  }
  for (int i = 0; i < 40; ++i) msm6258_decode(value, index, 0x7);
  EXPECT_EQ(value, 2047);
  EXPECT_EQ(index, 48);
  for (int i = 0; i < 40; ++i) msm6258_decode(value, index, 0xF);
  EXPECT_EQ(value, -2048);
}

constexpr uint32_t kChannel3 = 0xE840C0;
constexpr uint32_t kSample = 0x10000;

class AdpcmTest : public SoundTest {
 protected:
  static void dma(uint32_t offset, uint32_t v) { bus_write8(kChannel3 + offset, v); }
  static void dma16(uint32_t offset, uint32_t v) { bus_write16(kChannel3 + offset, v); }
  static void dma32(uint32_t offset, uint32_t v) { bus_write32(kChannel3 + offset, v); }
  static uint32_t csr() { return bus_read8(kChannel3 + kDmaCsr); }

  // Channel 3 set up as the ROM does it: memory to the ADPCM's data port, bytes, memory
  // address counting up, interrupts with vector 0x6A (normal) and 0x6B (error).
  static void setup_dma(uint32_t ocr_chain, uint32_t address, uint32_t count) {
    dma(kDmaCsr, 0xFF);
    dma(kDmaDcr, 0x80);
    dma(kDmaOcr, ocr_chain << 2);
    dma(kDmaScr, 0x04);
    dma32(kDmaDar, 0xE92003);
    dma(kDmaNiv, 0x6A);
    dma(kDmaEiv, 0x6B);
    if (ocr_chain == 0) {
      dma32(kDmaMar, address);
      dma16(kDmaMtc, count);
    } else {
      dma32(kDmaBar, address);
      dma16(kDmaBtc, count);
    }
  }
  static void start_dma() { dma(kDmaCcr, 0x88); }
  static void play() { bus_write8(0xE92001, 0x02); }
  static bool level3_requested() { return (machine.cpu.irq.request_mask >> 19) & 1; }
  static void clear_level3() { machine.cpu.irq.request_mask &= ~(1u << 19); }
};

// DMA channel 3 delivers one byte per two ADPCM samples at the selected rate; the
// transfer completes, with its interrupt and NIV, when the chip takes the last byte:
// (n - 1) x 2 samples after the start. The rates: 8 MHz / 1024, / 768, / 512, and half
// of each with the OPM's CT2 set.
TEST_F(AdpcmTest, DmaCompletesAtTheEmulatedTimeOfTheLastByte) {
  struct Case {
    uint8_t port_c;
    bool half;
    uint32_t synthesis_samples;  // per ADPCM sample, at 62.5 kHz
  } cases[] = {{0x00, false, 8}, {0x04, false, 6}, {0x08, false, 4}, {0x08, true, 8}, {0x00, true, 16}};
  const uint32_t n = 100;
  for (uint32_t i = 0; i < n; ++i) machine.ram[kSample + i] = 0x77;
  for (const Case& c : cases) {
    bus_write8(0xE92001, 0x01);
    opm(0x1B, c.half ? 0x80 : 0x00);
    adpcm_port_c_changed(c.port_c);
    clear_level3();
    setup_dma(0, kSample, n);
    start_dma();
    ASSERT_EQ(csr() & 0x08, 0x08u);
    play();
    const double last = (n - 1) * 2.0 * c.synthesis_samples * cycles_per_sample();
    run_cycles(static_cast<uint64_t>(last - 2 * cycles_per_sample()));
    EXPECT_EQ(csr() & 0x08, 0x08u) << "port C " << int{c.port_c} << " half " << c.half;
    EXPECT_EQ(bus_read16(kChannel3 + kDmaMtc), 1u);
    EXPECT_FALSE(level3_requested());
    run_cycles(static_cast<uint64_t>(3 * cycles_per_sample()));
    EXPECT_EQ(csr() & 0xF8, 0xE0u) << "port C " << int{c.port_c} << " half " << c.half;
    EXPECT_EQ(bus_read16(kChannel3 + kDmaMtc), 0u);
    EXPECT_EQ(bus_read32(kChannel3 + kDmaMar), kSample + n);
    EXPECT_TRUE(level3_requested());
    EXPECT_EQ(dmac_interrupt_vector(), 0x6Au);
  }
}

// The chip decodes the stream nibble by nibble, low nibble first, at its own rate.
TEST_F(AdpcmTest, StreamIsDecodedNibbleByNibble) {
  const uint8_t data[] = {0x77, 0x0F, 0x38};
  for (uint32_t i = 0; i < sizeof data; ++i) machine.ram[kSample + i] = data[i];
  adpcm_port_c_changed(0x08);  // 15.6 kHz: 4 synthesis samples per ADPCM sample
  setup_dma(0, kSample, sizeof data);
  start_dma();
  play();
  const int32_t after[] = {30, 93, -43, -24, -41, 72};
  for (int32_t expected : after) {
    run_cycles(static_cast<uint64_t>(4 * cycles_per_sample()));
    EXPECT_EQ(machine.sound.adpcm.value, expected);
  }
  bus_write8(0xE92001, 0x01);
  EXPECT_EQ(bus_read8(0xE92001), 0xC0u);
}

// Array chain: the entries' blocks play one after the other; a link array chain follows
// its links. Both complete after the sum of their counts.
TEST_F(AdpcmTest, ChainsPlayEveryBlock) {
  for (uint32_t chain : {2u, 3u}) {
    bus_write8(0xE92001, 0x01);
    clear_level3();
    const uint32_t table = 0x20000;
    uint32_t counts[3] = {10, 5, 20};
    for (uint32_t e = 0; e < 3; ++e) {
      uint32_t size = chain == 2 ? 6 : 10;
      uint32_t at = table + e * size;
      bus_write32(at, kSample + 0x100 * e);
      bus_write16(at + 4, counts[e]);
      if (chain == 3) bus_write32(at + 6, e < 2 ? at + size : 0);
    }
    adpcm_port_c_changed(0x08);
    setup_dma(chain, table, 3);
    start_dma();
    play();
    run_cycles(static_cast<uint64_t>((35 - 1) * 8 * cycles_per_sample() - 2 * cycles_per_sample()));
    EXPECT_EQ(csr() & 0x08, 0x08u) << "chain " << chain;
    run_cycles(static_cast<uint64_t>(3 * cycles_per_sample()));
    EXPECT_EQ(csr() & 0xF8, 0xE0u) << "chain " << chain;
    EXPECT_EQ(bus_read32(kChannel3 + kDmaMar), kSample + 0x200 + 20);
  }
}

// A reserved chain mode is a configuration error, a read of unmapped memory a bus
// error: ERR, the error code, and the interrupt with EIV.
TEST_F(AdpcmTest, ErrorsReportWithTheErrorVector) {
  struct Case {
    uint32_t chain, address;
    uint8_t cer;
  } cases[] = {{1, kSample, 0x01}, {0, 0xEA0000, 0x09}};
  for (const Case& c : cases) {
    bus_write8(0xE92001, 0x01);
    clear_level3();
    setup_dma(c.chain, c.address, 4);
    start_dma();
    play();
    run_cycles(static_cast<uint64_t>(20 * cycles_per_sample()));
    EXPECT_EQ(csr() & 0x18, 0x10u) << "CER " << int{c.cer};
    EXPECT_EQ(bus_read8(kChannel3 + kDmaCer), c.cer);
    EXPECT_TRUE(level3_requested());
    EXPECT_EQ(dmac_interrupt_vector(), 0x6Bu);
  }
}

}  // namespace
}  // namespace koru::test
