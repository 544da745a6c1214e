// The ADPCM's wave for the host's wave output: the image, its playing time, the end of a
// transfer.

#include <gtest/gtest.h>

#include "io/io_dma.h"
#include "io/io_ppi.h"
#include "sound/io_adpcm.h"
#include "sound/io_fm.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

constexpr uint32_t kChannel3 = 0xE840C0;
constexpr uint32_t kSample = 0x10000;

uint32_t le32(const std::vector<uint8_t>& w, size_t at) {
  return static_cast<uint32_t>(w[at] | w[at + 1] << 8 | w[at + 2] << 16 | w[at + 3] << 24);
}

// The modes without the sound library (here FM 0): the whole sample is decoded into a
// wave image for the host, and the transfer completes by host time.
class AdpcmWaveTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    select_fm_backend(0);

    host.now_ms = 1000;
  }
  static void dma(uint32_t offset, uint32_t v) { bus_write8(kChannel3 + offset, v); }
  static void port_c(uint8_t v) { ppi_reg_store(kPpiPortC, v); }
  static void setup(uint32_t count, uint32_t chain = 0, uint32_t address = kSample) {
    dma(kDmaCsr, 0xFF);
    dma(kDmaOcr, chain << 2);
    dma(kDmaNiv, 0x6A);
    if (chain == 0) {
      bus_write32(kChannel3 + kDmaMar, address);
      bus_write16(kChannel3 + kDmaMtc, count);
    } else {
      bus_write32(kChannel3 + kDmaBar, address);
      bus_write16(kChannel3 + kDmaBtc, count);
    }
  }
  static void start() { dma(kDmaCcr, 0x88); }
};

// 1000 bytes at 15.6 kHz: 22050 Hz output, 1413 output samples per nibble stream half,
// 2962 data bytes (44 + 2964 allocated), playing 134 ms plus the 7 ms margin; with the
// OPM's clock bit the same sample plays at 7.8 kHz into an 11025 Hz wave.
TEST_F(AdpcmWaveTest, WaveImageAndPlayingTime) {
  struct Case {
    uint8_t opm_1b;
    uint32_t rate, data, end_ms;
  } cases[] = {{0x00, 22050, 2962, 134 + 7}, {0x80, 11025, 2962, 268 + 7}};
  for (const Case& c : cases) {
    machine.opm.reg[0x1B] = c.opm_1b;
    port_c(0x08);
    setup(1000);
    const uint32_t started = host.now_ms;
    start();
    ASSERT_FALSE(host.waves.empty());
    const std::vector<uint8_t>& w = host.waves.back();
    EXPECT_EQ(w.size(), 44u + 2964u);
    EXPECT_EQ(le32(w, 24), c.rate);
    EXPECT_EQ(le32(w, 40), c.data);
    EXPECT_EQ(le32(w, 4), c.data + 36);
    EXPECT_EQ(machine.adpcm.play_end_time, started + c.end_ms);
    EXPECT_EQ(bus_read8(0xE92001), 0x40u);
    EXPECT_EQ(bus_read8(kChannel3 + kDmaCsr) & 0x08, 0x08u);
    host.now_ms += c.end_ms + 1;
    poll_adpcm_end();
    EXPECT_EQ(bus_read8(0xE92001), 0xC0u);
    EXPECT_EQ(bus_read8(kChannel3 + kDmaCsr) & 0xE8, 0xE0u);
    EXPECT_EQ(machine.queue.slot[kSlotDmac], 1);
    EXPECT_EQ(dmac_interrupt_vector(), 0x6Au);
    schedule(kSlotDmac, 0);
  }
}

// Byte 0x77 from the start: value 30 (index 8, sample 0x81), then 93 (index 16, sample
// 0x83); each nibble writes the sample before it, after the 8 samples of silence.
TEST_F(AdpcmWaveTest, DecodingWritesTheSampleBefore) {
  machine.adpcm.value = 0;
  machine.adpcm.step_index = 0;
  machine.adpcm.current = 0x80;
  EXPECT_EQ(adpcm_decode_nibble(7), 0x81);
  EXPECT_EQ(machine.adpcm.value, 30);
  EXPECT_EQ(machine.adpcm.step_index, 8);
  EXPECT_EQ(adpcm_decode_nibble(7), 0x83);
  EXPECT_EQ(machine.adpcm.value, 93);
  EXPECT_EQ(machine.adpcm.step_index, 16);

  const uint8_t data[1] = {0x77};
  std::vector<uint8_t> w;
  adpcm_build_wave(data, 1, 15600, w);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w[44 + i], 0x80);
  EXPECT_EQ(w[52], 0x80);  // low nibble: the sample before it
}

// Rate select 3 and WAV 0 play nothing and complete at the next poll.
TEST_F(AdpcmWaveTest, NoSoundCompletesAtTheNextPoll) {
  for (int variant = 0; variant < 2; ++variant) {
    port_c(variant == 0 ? 0x0C : 0x08);
    machine.options.wav = variant == 0 ? 1 : 0;
    setup(100);
    const uint32_t started = host.now_ms;
    start();
    EXPECT_TRUE(host.waves.empty());
    EXPECT_EQ(machine.adpcm.play_end_time, started + 1);
    host.now_ms += 2;
    poll_adpcm_end();
    EXPECT_EQ(bus_read8(kChannel3 + kDmaCsr) & 0xE0, 0xE0u);
  }
}

// A link array chain still going after 129 entries is not played, and never completes.
TEST_F(AdpcmWaveTest, EndlessLinkChainIsNotPlayed) {
  port_c(0x08);
  const uint32_t table = 0x20000;
  for (uint32_t e = 0; e < 200; ++e) {
    bus_write32(table + 10 * e, kSample);
    bus_write16(table + 10 * e + 4, 16);
    bus_write32(table + 10 * e + 6, e < 199 ? table + 10 * (e + 1) : 0);
  }
  setup(0, 3, table);
  start();
  EXPECT_TRUE(host.waves.empty());
  EXPECT_EQ(machine.adpcm.play_end_time, 0u);
}

}  // namespace
}  // namespace koru::test
