// The CRTC: scroll registers, the operation port, raster copy, the raster interrupt and
// the display geometry.

#include "video/io_crtc.h"

#include <gtest/gtest.h>

#include "machine/io_emu.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

class CrtcTest : public IoTest {
 protected:
  static void write_reg(int n, uint16_t v) { bus_write16(0xE80000 + 2 * n, v); }
  static uint32_t read_reg(int n) { return bus_read16(0xE80000 + 2 * n); }
  static void start_frame(uint32_t cycle_base = 181818) {
    machine.queue.target_cycle_base = cycle_base;
    machine.service_requests = service_bit(kServiceFrameStart);
    service_routine();
  }
  static void serve(uint32_t code) {
    machine.service_requests = service_bit(code);
    service_routine();
  }
};

TEST_F(CrtcTest, ScrollRegistersR10ToR12ReadZero) {
  for (int n : {10, 11, 12, 13, 20}) write_reg(n, 0x1234);
  EXPECT_EQ(read_reg(10), 0u);
  EXPECT_EQ(read_reg(11), 0u);
  EXPECT_EQ(read_reg(12), 0u);
  EXPECT_EQ(read_reg(13), 0x1234u);
  EXPECT_EQ(read_reg(20), 0x1234u);
  // The register set repeats every 2 KB through the slot.
  EXPECT_EQ(bus_read16(0xE81800 + 2 * 13), 0x1234u);
  // Past R24 nothing is stored.
  bus_write16(0xE80032, 0xFFFF);
  EXPECT_EQ(bus_read16(0xE80032), 0u);
}

TEST_F(CrtcTest, OperationPortToggles) {
  bus_write8(0xE80481, 0xFF);
  EXPECT_EQ(bus_read8(0xE80481), 2u);
  EXPECT_EQ(bus_read8(0xE80481), 0u);
  EXPECT_EQ(bus_read8(0xE80480), 0u);
}

TEST_F(CrtcTest, RasterCopyMovesTheSelectedPlanes) {
  uint8_t* tvram = machine.ram + 0xE00000;
  for (int p = 0; p < 4; ++p) std::memset(tvram + p * 0x20000 + 3 * 512, 0x10 + p, 512);
  write_reg(22, 0x0305);  // block 3 -> block 5
  write_reg(21, 0x0000);  // no plane selected: nothing is copied
  bus_write8(0xE80481, 0x08);
  EXPECT_EQ(tvram[5 * 512], 0);
  write_reg(21, 0x0005);  // planes 0 and 2
  bus_write8(0xE80481, 0x08);
  EXPECT_EQ(tvram[5 * 512], 0x10);
  EXPECT_EQ(tvram[5 * 512 + 511], 0x10);
  EXPECT_EQ(tvram[0x20000 + 5 * 512], 0);
  EXPECT_EQ(tvram[0x40000 + 5 * 512], 0x12);
  EXPECT_EQ(tvram[0x60000 + 5 * 512], 0);
}

TEST_F(CrtcTest, RasterInterruptAtR09OrTheLastLine) {
  write_reg(4, 567);
  write_reg(9, 100);
  start_frame();
  EXPECT_EQ(machine.queue.slot[kSlotRasterIrq], 181818 * 100 / 567);
  write_reg(9, 0);
  start_frame();
  EXPECT_EQ(machine.queue.slot[kSlotRasterIrq], 181818 * 566 / 567);
  write_reg(4, 0);
  start_frame();
  EXPECT_LE(machine.queue.slot[kSlotRasterIrq], 0);
}

TEST_F(CrtcTest, WritingR09RearmsOnlyForALineStillAhead) {
  write_reg(4, 567);
  start_frame();
  uint32_t line = 181818 / 567;
  struct Case {
    uint32_t raster_abs;
    uint32_t elapsed;
    uint16_t r09;
    int64_t armed;  // 0: left idle
  } cases[] = {
      // clang-format off
      {0, 0, 200, 200 * 181818 / 567},  // ahead: armed for its line
      {300, 300 * line, 200, 0},         // passed in this frame: nothing
      {100, 200 * 181818 / 567 + 5, 200, line / 2},  // ahead but its time reached: half a line later
      // clang-format on
  };
  for (const Case& c : cases) {
    schedule(kSlotRasterIrq, 0);
    machine.crtc.raster_abs = c.raster_abs;
    machine.queue.cycles_total = c.elapsed;
    machine.queue.cycles_executed = 0;
    write_reg(9, c.r09);
    EXPECT_EQ(machine.service_requests, service_bit(kServiceRasterRearm));
    serve(kServiceRasterRearm);
    if (c.armed == 0) {
      EXPECT_LE(machine.queue.slot[kSlotRasterIrq], 0) << c.raster_abs;
    } else {
      EXPECT_EQ(machine.queue.slot[kSlotRasterIrq], c.armed) << c.raster_abs;
    }
  }
}

TEST_F(CrtcTest, ScrollWritesAreLoggedAtTheRasterLine) {
  write_reg(4, 567);
  write_reg(6, 40);
  write_reg(9, 140);
  start_frame();
  write_reg(10, 0x0123);
  EXPECT_EQ(machine.raster_log.text_x[0], 0x8123u);
  EXPECT_EQ(machine.raster_log.text_changed, 511u);
  serve(kServiceRaster);  // the raster interrupt at R06 + 100
  EXPECT_EQ(machine.crtc.raster_line, 100u);
  write_reg(10, 0x0045);
  EXPECT_EQ(machine.raster_log.text_x[100], 0x8045u);
  write_reg(14, 0x0200);  // graphic page 1 X scroll
  EXPECT_EQ(machine.raster_log.graphic_x[1][100], 0x8200u);
  // A vertical position past line 511 logs at its own line, not at the last one.
  set_raster_position(40 + 900);
  write_reg(16, 0x0300);
  EXPECT_EQ(machine.raster_log.graphic_x[2][900], 0x8300u);
  start_frame();
  EXPECT_EQ(machine.raster_log.text_changed, 0u);
  EXPECT_EQ(machine.raster_log.text_x[0], 0x8045u);
  // The next frame keeps none of the entries of this one.
  EXPECT_EQ(machine.raster_log.text_x[100], 0u);
  EXPECT_EQ(machine.raster_log.graphic_x[1][100], 0u);
  EXPECT_EQ(machine.raster_log.graphic_x[2][900], 0u);
}

TEST_F(CrtcTest, MemoryModeWriteAsksForTheGraphicRemap) {
  bus_write8(0xE80029, 0x16);  // R20 low byte: stored only
  EXPECT_EQ(machine.service_requests, 0u);
  bus_write8(0xE80028, 0x03);
  EXPECT_EQ(machine.service_requests, service_bit(kServiceMemoryMode));
}

TEST_F(CrtcTest, Geometry) {
  struct Case {
    uint16_t r02, r03, r06, r07, r20;
    uint32_t width, raster_lines;
    int32_t output_lines;
  } cases[] = {
      // clang-format off
      {0, 0, 0, 0, 0x0000, 768, 512, 512},       // R02 = R03, R06 = R07
      {5, 69, 40, 552, 0x0416, 512, 512, 512},   // 31 kHz 512 lines
      {5, 69, 40, 552, 0x0010, 512, 512, 256},   // 31 kHz 256 lines: half the raster lines
      {5, 37, 16, 256, 0x0005, 256, 240, 480},   // 15 kHz interlaced: twice
      {70, 5, 552, 40, 0x0000, 768, 512, 512},   // stop before start
      {0, 200, 0, 1000, 0x0005, 1024, 1000, 848}, // limited by the frame buffer
      // clang-format on
  };
  for (const Case& c : cases) {
    write_reg(2, c.r02);
    write_reg(3, c.r03);
    write_reg(6, c.r06);
    write_reg(7, c.r07);
    write_reg(20, c.r20);
    DisplayGeometry g = display_geometry(848);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.raster_lines, c.raster_lines);
    EXPECT_EQ(g.output_lines, c.output_lines) << std::hex << c.r20;
  }
  write_reg(20, 0x0010);
  EXPECT_EQ(raster_of_output_line(100), 200u);
}

}  // namespace
}  // namespace koru::test
