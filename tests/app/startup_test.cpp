// Machine start-up: where the ROM images are looked for, the messages for missing or wrong
// files, the SRAM's memory size, the access map.

#include "app/init.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/user_file.h"
#include "cpu/mc68_exe.h"
#include "io/io_rtc.h"
#include "machine/io_emu.h"
#include "machine/machine_state.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

class StartupTest : public MachineTest {
 protected:
  StartFolder folder;
};

std::vector<uint8_t> rom_marked(uint8_t mark) {
  std::vector<uint8_t> rom = StartFolder::ipl_rom();
  rom[0] = mark;
  return rom;
}

TEST_F(StartupTest, EveryStartFolderNameComesBeforeTheProgramFolder) {
  std::string exe = folder.file("bin");
  std::filesystem::create_directory(exe);
  program_paths().exe_folder = exe;
  std::ofstream(exe + "/iplrom.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(rom_marked(0xAA).data()), 0x20000);
  folder.write("boot.rom", rom_marked(0xBB));
  folder.write("cgrom.dat", std::vector<uint8_t>(0xC0000));
  ASSERT_EQ(machine_startup(), 0);
  EXPECT_EQ(machine.ram[0xFE0000], 0xBB);
  EXPECT_EQ(machine.cpu.pc, StartFolder::kEntry);
  EXPECT_EQ(machine.cpu.regs[15], StartFolder::kStack);
  EXPECT_EQ(machine.service_requests, service_bit(kServiceFrameStart));
}

TEST_F(StartupTest, MissingIplRomIsReported) {
  folder.write("cgrom.dat", std::vector<uint8_t>(0xC0000));
  EXPECT_EQ(machine_startup(), -1);
  ASSERT_EQ(host.messages.size(), 1u);
  // The message names the folders searched.
  EXPECT_EQ(host.messages[0],
            "KORU initialize 1|iplrom.dat または boot.rom が見つかりません\nドキュメントを参照してください\n"
            "(searched: " +
                folder.path() + " " + folder.path() + "/no-such-folder)\n");
}

TEST_F(StartupTest, AMissingIplRomChosenByTheUserIsCopiedIntoTheDataFolder) {
  folder.write("cgrom.dat", std::vector<uint8_t>(0xC0000));
  TempFolder elsewhere, data;
  std::vector<uint8_t> rom = StartFolder::ipl_rom();
  write_file(elsewhere.path() + "/my rom.bin", std::string(rom.begin(), rom.end()));
  program_paths().data_folder = data.path();
  host.chosen_file = elsewhere.path() + "/my rom.bin";
  ASSERT_EQ(machine_startup(), 0);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.offered_folders,
            (std::vector<std::string>{folder.path(), data.path(), folder.path() + "/no-such-folder"}));
  EXPECT_EQ(read_file(data.path() + "/iplrom.dat"), std::string(rom.begin(), rom.end()));
  EXPECT_EQ(machine.cpu.pc, StartFolder::kEntry);

  // A file of the wrong size is refused with a message, and nothing is copied.
  write_file(elsewhere.path() + "/short.bin", "abc");
  std::filesystem::remove(data.path() + "/iplrom.dat");
  host.chosen_file = elsewhere.path() + "/short.bin";
  EXPECT_EQ(machine_startup(), -1);
  EXPECT_FALSE(std::filesystem::exists(data.path() + "/iplrom.dat"));
  program_paths().data_folder.clear();
}

TEST_F(StartupTest, MissingCgRomWithoutAFontIsReported) {
  folder.write("iplrom.dat", StartFolder::ipl_rom());
  host.rasteriser = nullptr;  // the host cannot draw a font
  EXPECT_EQ(machine_startup(), -1);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "KORU initialize 2|cgrom.dat または cg.rom が見つかりません\n");
}

// A ROM file of the wrong size, or one that is no file, is refused with a message naming
// it and the size an image has; the next name is tried, and without a CG ROM the host
// font's image (here the cache of it) takes its place.
TEST_F(StartupTest, RomFilesOfTheWrongSizeAreRefused) {
  struct Case {
    const char* what;
    int ipl_size;  // -1: a folder
    bool boot_rom;
    int result;
  } cases[] = {
      {"empty", 0, false, -1},     {"one byte short", 0x1FFFF, false, -1},       {"one byte long", 0x20001, false, -1},
      {"a folder", -1, false, -1}, {"a good boot.rom after it", 0x100, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder.file("iplrom.dat"));
    std::filesystem::remove(folder.file("boot.rom"));
    host.messages.clear();
    reset_user_files();
    if (c.ipl_size < 0) {
      std::filesystem::create_directory(folder.file("iplrom.dat"));
    } else {
      folder.write("iplrom.dat", std::vector<uint8_t>(static_cast<size_t>(c.ipl_size), 0x4E));
    }
    if (c.boot_rom) folder.write("boot.rom", StartFolder::ipl_rom());
    folder.write("cgrom.dat", std::vector<uint8_t>(0xC0000));
    EXPECT_EQ(machine_startup(), c.result);
    ASSERT_GE(host.messages.size(), 1u);
    std::string expected = c.ipl_size < 0
                               ? "cannot read an IPL ROM image " + folder.file("iplrom.dat") + ": it is a folder"
                               : folder.file("iplrom.dat") + " is " + std::to_string(c.ipl_size) +
                                     " bytes: an IPL ROM image must be 131072 bytes. It is not used.";
    EXPECT_NE(host.messages[0].find(expected), std::string::npos) << host.messages[0];
    if (c.result < 0) {
      ASSERT_EQ(host.messages.size(), 2u);
      EXPECT_TRUE(host.messages[1].starts_with("KORU initialize 1|"));
    } else {
      EXPECT_EQ(machine.cpu.pc, StartFolder::kEntry);
    }
  }

  // A CG ROM one byte short: refused, and the cached host-font image is used instead.
  host.messages.clear();
  folder.write("iplrom.dat", StartFolder::ipl_rom());
  folder.write("cgrom.dat", std::vector<uint8_t>(0xBFFFF, 0x11));
  folder.write("cgrom.tmp", std::vector<uint8_t>(0xC0000, 0x22));
  ASSERT_EQ(machine_startup(), 0);
  EXPECT_EQ(machine.ram[0xF00000], 0x22);
  EXPECT_EQ(machine.ram[0xFBFFFF], 0x22);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find(folder.file("cgrom.dat") + " is 786431 bytes: a CG ROM image must be 786432 bytes"),
            std::string::npos)
      << host.messages[0];
}

// MEMSIZE decides; a settings file without it (memsize 0) takes the size the SRAM image
// gave the machine before that setting, within 4-12 MB.
TEST_F(StartupTest, MemorySizeComesFromTheSettingElseFromTheSram) {
  folder.install_roms();
  struct Case {
    int32_t memsize;
    uint32_t field;
    uint32_t ram_size;
  } cases[] = {{0, 0x00100000, 0x400000}, {0, 0x00800000, 0x800000},  {0, 0x01000000, 0xC00000},
               {1, 0x00800000, 0x100000}, {12, 0x00100000, 0xC00000}, {99, 0, 0xC00000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memsize);
    std::vector<uint8_t> sram(0x4000);
    for (int i = 0; i < 4; ++i) sram[8 + i] = static_cast<uint8_t>(c.field >> (24 - 8 * i));
    folder.write("sram.ram", sram);
    machine.options.memsize = c.memsize;
    ASSERT_EQ(machine_startup(), 0);
    EXPECT_EQ(machine.ram_size, c.ram_size);
    if (c.memsize == 0) {
      EXPECT_EQ(machine.options.memsize, static_cast<int32_t>(c.ram_size >> 20));
    }
  }
}

TEST_F(StartupTest, ShutdownWritesTheWholeAccessMap) {
  folder.install_roms();
  ASSERT_EQ(machine_startup(), 0);
  machine.rom_access_map[0x1FFFF] = 0x41;
  machine_shutdown();
  EXPECT_EQ(std::filesystem::file_size(folder.file("access.dat")), 0x20000u);
  ASSERT_EQ(machine_startup(), 0);
  EXPECT_EQ(machine.rom_access_map[0x1FFFF], 0x41);  // read back at the next start-up
}

// The slow timer tick's deferred request becomes service request 18 at the next
// instruction boundary, which refreshes the clock from the host.
TEST_F(StartupTest, DeferredRequestRefreshesTheClock) {
  folder.install_roms();
  ASSERT_EQ(machine_startup(), 0);
  machine.service_requests = 0;
  host.time = {2026, 12, 22, 2, 23, 59, 41};
  run_flags_store(kRunRtcPoll);
  schedule(kSlotVDispEnd, 40);  // ends the slice soon after
  run_entry(0);
  EXPECT_EQ(machine.rtc.image[0], 1);  // seconds units, refreshed
  EXPECT_EQ(machine.rtc.image[2], 4);  // tens of seconds
  EXPECT_EQ(run_flags_load() & kRunRtcPoll, 0u);
}

}  // namespace
}  // namespace koru::test
