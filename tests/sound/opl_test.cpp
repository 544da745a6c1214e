// The OPL back-ends: voices into OPL register writes, the software chip in emulated time.

#include "sound/opl_backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "sound/io_fm.h"
#include "support/io_fixture.h"
#include "support/wave_measure.h"

namespace koru::test {
namespace {

std::map<uint32_t, uint8_t> g_writes;  // last value per register that reached the OPL
int g_count = 0;
void record(uint32_t reg, uint8_t value) {
  g_writes[reg] = value;
  ++g_count;
}

class OplTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();

    set_opl_observer(record);
  }
  void TearDown() override {
    select_fm_backend(0);
    set_opl_observer(nullptr);
    IoTest::TearDown();
  }
  static void start(int fm) {
    unsetenv("BLASTER");
    select_fm_backend(fm);
    g_writes.clear();
    g_count = 0;
  }
  static void opm(uint32_t r, uint32_t v) {
    bus_write8(0xE90001, r);
    bus_write8(0xE90003, v);
  }
  // Channel c: connection, feedback 5, both outputs; every operator MUL 1, TL 20, AR 31,
  // D1R 10, D2R 0, D1L 2 and RR 6.
  static void voice(int c, uint32_t con, uint32_t kc) {
    opm(0x20 + c, 0xC0 | 5 << 3 | con);
    opm(0x28 + c, kc);
    opm(0x30 + c, 0);
    for (uint32_t s = 0; s < 32; s += 8) {
      opm(0x40 + s + c, 0x01);
      opm(0x60 + s + c, 20);
      opm(0x80 + s + c, 0x1F);
      opm(0xA0 + s + c, 10);
      opm(0xC0 + s + c, 0);
      opm(0xE0 + s + c, 0x26);
    }
  }
};

// A four-operator key-on on an OPL3 (CON 4: layout 12): the pair of channels joined in
// 0x104, their connection bits with the feedback on the first, the operators' levels
// and rates, the frequency with the key bit.
TEST_F(OplTest, VoiceOnBecomesOplRegisterWrites) {
  start(1);
  ASSERT_EQ(machine.opm.fm_mode, 1);
  voice(0, 4, 0x4A);
  opm(0x08, 0x78);
  EXPECT_EQ(machine.opm.voice_mode[0], 12);
  EXPECT_EQ(g_writes[0x104], 0x01);
  const uint8_t x = (0xC0 | 5 << 3 | 4) >> 2;
  EXPECT_EQ(g_writes[0xC0], (x & 0xE) | (x & 0x30));
  EXPECT_EQ(g_writes[0xC3], 1 | (x & 0x30));
  for (uint32_t off : {0x00u, 0x03u, 0x08u, 0x0Bu}) {
    EXPECT_EQ(g_writes[0x20 + off], 0x21) << off;       // MUL 1, sustained (D2R 0)
    EXPECT_EQ(g_writes[0x40 + off], 0x80 | 20) << off;  // TL 20
    EXPECT_EQ(g_writes[0x60 + off], 0xF0 | 5) << off;   // AR 31 -> 15, D1R 10 -> 5
    EXPECT_EQ(g_writes[0x80 + off], 0x26) << off;       // D1L and RR as they are
  }
  // KC 0x4A: row 10 (647), block 4.
  EXPECT_EQ(g_writes[0xA0], 0x87);
  EXPECT_EQ(g_writes[0xB0], 0x32);
  EXPECT_EQ(g_writes[0xA3], 0x87);
  EXPECT_EQ(g_writes[0xB3], 0x32);
  opm(0x08, 0x00);  // key off: the frequency without the key bit
  EXPECT_EQ(g_writes[0xB0], 0x12);
}

// Key code 0x4E uses row 14, whose 4096 lifts the block to 5; channel 6 never pairs
// (CON 0 gives layout 8 AND 7 = 0); an OPL2 takes the two-operator layouts.
TEST_F(OplTest, LayoutsAndBlocks) {
  start(1);
  voice(0, 7, 0x4E);
  opm(0x08, 0x78);
  EXPECT_EQ((g_writes[0xB0] >> 2) & 7, 5);
  EXPECT_EQ(g_writes[0xA0], (385 + 0x1400) & 0xFF);
  voice(6, 0, 0x4A);
  opm(0x08, 0x7E);
  EXPECT_EQ(machine.opm.voice_mode[6], 0);

  start(2);
  ASSERT_EQ(machine.opm.fm_mode, 2);
  voice(1, 4, 0x4A);
  opm(0x08, 0x79);
  EXPECT_EQ(machine.opm.voice_mode[1], 12 & 7);
  EXPECT_EQ(g_writes[0x104] & 0x02, 0);
}

// The software chip sounds: a key-on gives a tone near the OPM's pitch at the output rate.
TEST_F(OplTest, SoftwareChipPlaysInEmulatedTime) {
  start(1);
  voice(0, 7, 0x4A);
  opm(0x08, 0x78);
  machine.queue.cycles_executed = machine.queue.cycle_base * 55 / 2;  // half a second
  schedule(-1, 0);
  opl_sync();
  EXPECT_NEAR(host.audio.size() / 2.0, 22050, 30);
  std::vector<double> left(host.audio.size() / 2);
  for (size_t i = 0; i < left.size(); ++i) left[i] = host.audio[2 * i];
  EXPECT_GT(peak(left), 1000);
}

// CSM on an OPL: each timer A overflow keys every channel that register 0x08 does not
// hold for one output frame, all four operators, then keys it off; a held channel is
// left alone. The software chip sounds a burst each time.
TEST_F(OplTest, CsmKeysTheFreeChannelsForAMoment) {
  start(1);
  voice(0, 7, 0x4A);
  voice(1, 7, 0x4A);
  opm(0x08, 0x79);  // channel 1 held on
  opm(0x10, 0x80);
  opm(0x14, 0x81);  // CSM every 8.192 ms
  g_writes.clear();
  machine.queue.cycles_executed = machine.queue.run_budget;
  schedule(-1, 0);
  opl_sync();
  const size_t before = host.audio.size();
  expire();
  EXPECT_EQ(machine.opm.keyon_slots[0], 0);
  EXPECT_EQ(g_writes[0xB0], 0x12) << "keyed off again";
  EXPECT_EQ(g_writes[0x40], 0x80 | 20) << "all four operators sounded";
  EXPECT_EQ(g_writes.count(0xB1), 0u) << "the held channel is left alone";
  EXPECT_EQ(machine.opm.keyon_slots[1], 0xF);
  EXPECT_EQ(host.audio.size(), before + 2) << "one frame with the keys on";

  // Bursts at the output while the timer runs, from all eight channels (AR 31, RR 15):
  // each has died away before the next, which starts a timer period after the one
  // before. The software chip takes a register write every two output frames: a burst
  // stays short only while the key-ons write little more than the key bits.
  opm(0x14, 0x30);
  for (uint32_t c = 0; c < 8; ++c) {
    voice(static_cast<int>(c), 7, 0x7E);
    for (uint32_t s = 0; s < 32; s += 8) opm(0xE0 + s + c, 0x0F);
    opm(0x08, 0x78 | c);  // RR 15 reaches the operators: the releases are short
    opm(0x08, c);
  }
  machine.queue.cycles_executed = machine.queue.cycle_base * 5;
  schedule(-1, 0);
  opl_sync();
  host.audio.clear();
  opm(0x14, 0x81);
  for (int i = 0; i < 20; ++i) {
    machine.queue.cycles_executed = machine.queue.run_budget;
    schedule(-1, 0);
    expire();
  }
  opl_sync();
  std::vector<double> left(host.audio.size() / 2);
  for (size_t i = 0; i < left.size(); ++i) left[i] = host.audio[2 * i];
  EXPECT_GT(peak(left), 1000);
  std::vector<double> at;
  int quiet = 1000;
  for (size_t i = 0; i < left.size(); ++i) {
    if (std::fabs(left[i]) < peak(left) / 4) {
      ++quiet;
      continue;
    }
    if (quiet > 100) at.push_back(static_cast<double>(i));
    quiet = 0;
  }
  ASSERT_GE(at.size(), 18u);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 8.192 * 44.1, 2) << i;
  for (size_t i = 1; i + 1 < at.size(); ++i) {
    size_t last = static_cast<size_t>(at[i]);
    for (size_t j = last; j < static_cast<size_t>(at[i + 1]); ++j) {
      if (std::fabs(left[j]) >= peak(left) / 4) last = j;
    }
    EXPECT_LT((static_cast<double>(last) - at[i]) / 44.1, 2.0) << "burst " << i << " lasts, in ms";
  }
}

// Writes reach the chip only while the window has the focus; FM 3 finds no card.
TEST_F(OplTest, BackgroundWritesAndNoPc98Card) {
  start(1);
  machine.host_muted = 1;
  voice(0, 7, 0x4A);
  opm(0x08, 0x78);
  EXPECT_EQ(g_count, 0);
  EXPECT_EQ(machine.opm.reg[0x28], 0x4A);

  select_fm_backend(3);
  EXPECT_EQ(machine.opm.fm_mode, 0);
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages.back(), "カードチェック|PC9801系カードが検出出来ません。");
}

}  // namespace
}  // namespace koru::test
