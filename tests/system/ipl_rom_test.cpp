// The X68000's own IPL ROM on the whole machine, from a start folder that holds only the
// ROM image, as a user would start it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "app/register_dump.h"
#include "host/freetype_glyphs.h"
#include "machine/machine_state.h"
#include "support/fixtures.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"

namespace koru::test {
namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class IplRomTest : public MachineTest {
 protected:
  StartFolder folder;
};

TEST_F(IplRomTest, RunsFromAFolderHoldingOnlyTheRom) {
  KORU_FIXTURE(rom, "roms/iplrom.dat");
  std::filesystem::copy_file(rom, folder.file("iplrom.dat"));
  FreeTypeGlyphs glyphs;  // the CG ROM is built from the host's font
  host.rasteriser = &glyphs;
  read_config();
  host.stop_after_frames = 600;
  command_reset(host);
  write_register_dump();

  for (const std::string& m : host.messages) EXPECT_EQ(m.find("MPU HALT"), std::string::npos) << m;
  EXPECT_EQ(host.frames, 600u);
  EXPECT_EQ(std::filesystem::file_size(folder.file("cgrom.tmp")), 786432u);
  EXPECT_EQ(std::filesystem::file_size(folder.file("access.dat")), 131072u);
  EXPECT_TRUE(std::filesystem::exists(folder.file("X68.CFG")));

  // The ROM initialised the SRAM: its signature "\x82\x77" "68000W".
  ASSERT_EQ(std::filesystem::file_size(folder.file("sram.ram")), 16384u);
  std::string sram = read_text(folder.file("sram.ram"));
  EXPECT_EQ(sram.substr(0, 8),
            "\x82\x77"
            "68000W");

  // The ROM set up the CRTC for its 768 x 512 screen and the MFP's vectors.
  std::string dump = read_text(folder.file("register.log"));
  EXPECT_NE(dump.find(" R4 =0237H 567    ;V total    567"), std::string::npos);
  EXPECT_NE(dump.find("16h H: 768x512"), std::string::npos);
  EXPECT_NE(dump.find(" R17=40"), std::string::npos);  // MFP vector register
  // The IPL ROM's code was executed from its reset entry on, and marked.
  uint32_t entry =
      (machine.ram[0xFF0004] << 24 | machine.ram[0xFF0005] << 16 | machine.ram[0xFF0006] << 8 | machine.ram[0xFF0007]) -
      0xFE0000;
  EXPECT_EQ(machine.rom_access_map[entry] & 0x01, 0x01);
}

}  // namespace
}  // namespace koru::test
