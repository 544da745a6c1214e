// Where KORU keeps its files: the start folder when it holds KORU's files, else the XDG
// folders under a (fake) home.

#include "base/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/run_koru.h"
#include "support/start_folder.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

namespace fs = std::filesystem;

// Each case calls choose_data_folders on the same start folder. An empty config_folder or
// data_folder afterwards means the start folder is in use, and config_folder() and data_folder()
// turn that empty value into the real path.
TEST(DataFolders, XdgFoldersOnlyForAStartFolderWithoutKoruFiles) {
  TempFolder home, start, elsewhere;
  ScopedEnv h("HOME", home.path());
  struct Case {
    const char* what;
    // nullopt is for the cases that expect the defaults under HOME.
    std::optional<std::string> config_home, data_home;
    const char* file_in_start;  // nullptr: none
    std::string config, data;   // expected; empty: the start folder
  };
  const Case cases[] = {
      {"defaults under the home folder", std::nullopt, std::nullopt, nullptr, home.path() + "/.config/koru",
       home.path() + "/.local/share/koru"},
      {"the XDG variables", elsewhere.path() + "/c", elsewhere.path() + "/d", nullptr, elsewhere.path() + "/c/koru",
       elsewhere.path() + "/d/koru"},
      {"a relative XDG variable is ignored", std::string("rel"), std::nullopt, nullptr, home.path() + "/.config/koru",
       home.path() + "/.local/share/koru"},
      {"settings in the start folder", std::nullopt, std::nullopt, "X68.CFG", "", ""},
      {"a ROM in the start folder", std::nullopt, std::nullopt, "iplrom.dat", "", ""},
      {"an SRAM image in the start folder", std::nullopt, std::nullopt, "sram.ram", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one start folder, so the file of the case before must go: a leftover X68.CFG
    // would let the iplrom.dat case pass without its own file being noticed.
    for (const char* name : {"X68.CFG", "iplrom.dat", "sram.ram"}) fs::remove(start.path() + "/" + name);
    // One byte is no valid ROM image, so the presence of the name decides, not the contents.
    if (c.file_in_start) write_file(start.path() + "/" + c.file_in_start, "x");
    ScopedEnv ch("XDG_CONFIG_HOME", c.config_home);
    ScopedEnv dh("XDG_DATA_HOME", c.data_home);
    ProgramPaths p;
    p.start_folder = start.path();
    p.exe_folder = "/nonexistent";
    choose_data_folders(p);
    EXPECT_EQ(p.config_folder, c.config);
    EXPECT_EQ(p.data_folder, c.data);
    EXPECT_EQ(config_folder(p), c.config.empty() ? start.path() : c.config);
    EXPECT_EQ(data_folder(p), c.data.empty() ? start.path() : c.data);
    // The test itself never makes this folder, so it has to come from the calls above.
    if (!c.config.empty()) {
      EXPECT_TRUE(fs::is_directory(c.config));
    }
    // The search order is start folder, data folder, program folder. The data folder is listed
    // only when it is separate, so the start folder does not appear twice, and the program folder
    // is listed even though it does not exist.
    std::vector<std::string> want{start.path()};
    if (!c.data.empty()) want.push_back(c.data);
    want.push_back("/nonexistent");
    EXPECT_EQ(search_folders(p), want);
  }
}

// The whole program from an empty folder: the ROMs are found in the data folder, the
// settings are written to the config folder and nothing to the start folder; a start
// folder with its own settings keeps them.
TEST(DataFolders, AProgramRunFromAnEmptyFolderUsesTheXdgFolders) {
  TempFolder home, start;
  std::string data = home.path() + "/.local/share/koru";
  fs::create_directories(data);
  // 0x60FE is a 68000 branch to itself, which keeps the CPU busy for the three frames.
  std::vector<uint8_t> rom = StartFolder::ipl_rom({0x60FE});
  write_file(data + "/iplrom.dat", std::string(rom.begin(), rom.end()));
  // 0xC0000 is 786432 bytes, the size a CG ROM image must have.
  write_file(data + "/cgrom.dat", std::string(0xC0000, '\0'));
  KoruRunOptions o;
  o.environment = {"HOME=" + home.path(), "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  KoruRun r = run_koru(start.path(), {"--headless", "--frames=3"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(home.path() + "/.config/koru/X68.CFG"));
  EXPECT_TRUE(fs::is_empty(start.path()));

  // This text has no FDNUM line, so finding one after the run proves that the program rewrote this
  // file.
  write_file(start.path() + "/X68.CFG", "KORU option setting.\nSPEED:1\nEND:\n");
  std::vector<uint8_t> rom2 = StartFolder::ipl_rom({0x60FE});
  write_file(start.path() + "/iplrom.dat", std::string(rom2.begin(), rom2.end()));
  // The first run left this file behind; without the removal the check that the second run does
  // not write it would fail.
  fs::remove(home.path() + "/.config/koru/X68.CFG");
  r = run_koru(start.path(), {"--headless", "--frames=3"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(home.path() + "/.config/koru/X68.CFG"));
  EXPECT_NE(read_file(start.path() + "/X68.CFG").find("FDNUM:"), std::string::npos);
}

}  // namespace
}  // namespace koru::test
