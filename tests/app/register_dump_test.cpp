// "register.log": its sections and their formats.

#include "app/register_dump.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "machine/io_clock.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

// Blank lines stay as empty strings, while the newline that ends the text adds no extra entry, so
// the line counts checked below are exact.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The lines between a section header and the next header.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& header) {
  // A header that is absent gives an empty vector, which the size assertions catch before any line
  // is indexed.
  std::vector<std::string> out;
  bool inside = false;
  for (const std::string& l : lines) {
    // Any line starting with '[' ends the current section, so a data line must not begin with that
    // character.
    if (!l.empty() && l[0] == '[') {
      inside = l == header;
      continue;
    }
    if (inside) out.push_back(l);
  }
  return out;
}

using RegisterDumpTest = IoTest;

TEST_F(RegisterDumpTest, SectionsAndFormats) {
  machine.crtc.reg[0] = 0x89;
  machine.crtc.reg[20] = 0x0316;
  machine.crtc.reg[21] = 0x0135;
  machine.crtc.reg[22] = 0x0305;
  machine.vc.reg[2] = 0x12;  // R1 high: priorities
  machine.queue.cycle_base = 181818;
  schedule(kSlotVSync, 181818);
  machine.mfp.image[0x17] = 0x40;
  machine.opm.reg[0x14] = 0x15;

  std::vector<std::string> lines = lines_of(register_dump_text());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "dump register");
  EXPECT_EQ(lines[1], "[CRTC]");

  std::vector<std::string> crtc = section(lines, "[CRTC]");
  ASSERT_EQ(crtc.size(), 26u);  // R0-R24 and the operation register
  EXPECT_EQ(crtc[0], " R0 =0089H 137    ;H total    137");
  EXPECT_EQ(crtc[20], " R20=0316H 790    ;3: 64kc. x1p. 16h H: 768x512");
  EXPECT_EQ(crtc[21], " R21=0135H 309    ;text同時on:access-3:copy.clr-5");
  // The high byte is the source and the low byte the destination: 0x0305 gives 3 and 5.
  EXPECT_EQ(crtc[22], " R22=0305H 773    ;rast 3 -> 5");
  EXPECT_EQ(crtc[24], " R24=0000H 0      ;");
  EXPECT_EQ(crtc[25], " mod=0000");

  std::vector<std::string> video = section(lines, "[VIDEO]");
  ASSERT_EQ(video.size(), 6u);
  // 0x12 is 01 00 10 in its low six bits, two bits per layer: S 1, T 0, G 2.
  EXPECT_EQ(video[2], " R2=12  ;priority S(1) T(0) G(2)");

  EXPECT_EQ(section(lines, "[SPRITE]").size(), 9u);

  std::vector<std::string> counters = section(lines, "[I counter]");
  ASSERT_EQ(counters.size(), 31u);  // the 30 slots, then SYNC_BASE
  // Slot labels are hexadecimal, unlike the decimal CRTC ones, so index 24 prints as R18; 181818
  // is 0x2c63a, and at 10000 cycles per millisecond that is 18 whole ms.
  EXPECT_EQ(counters[24], " R18=0002c63aH   18ms vsync:");
  EXPECT_EQ(counters[0], " R0 =00000000H    0ms mfp 0: RTC alarm");
  EXPECT_EQ(counters[30], " SYNC_BASE=0002c63aH");

  EXPECT_EQ(section(lines, "[AREA]"), std::vector<std::string>{" 00"});
  std::vector<std::string> mfp = section(lines, "[MFP]");
  ASSERT_EQ(mfp.size(), 26u);
  EXPECT_EQ(mfp[11], " R17=40");
  EXPECT_EQ(mfp[25], " R33=00");
  EXPECT_EQ(section(lines, "[DMA]").size(), 128u);
  EXPECT_EQ(section(lines, "[ADPCM]").size(), 3u);
  std::vector<std::string> fm = section(lines, "[FM]");
  ASSERT_EQ(fm.size(), 256u);
  EXPECT_EQ(fm[0x14], " R14=15");
}

}  // namespace
}  // namespace koru::test
