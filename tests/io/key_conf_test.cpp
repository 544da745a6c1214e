// The key map file: its sections, the pair and pad line formats, bad lines, the built-in
// tables and where the file is looked for.

#include "io/key_conf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/startup_log.h"
#include "support/machine_fixture.h"
#include "support/start_folder.h"

namespace koru::test {
namespace {

class KeyMapTest : public MachineTest {
 protected:
  KeyMap map{};
};

TEST_F(KeyMapTest, EachSectionFillsItsTable) {
  std::memset(&map, 0x55, sizeof map);  // the key tables are cleared first, pad rows kept
  KeyMapResult r = parse_key_map(
      "1e=41\n"  // before any section: ignored
      "/key.\n"
      "1e=41\n"
      "c1 = 42\n"  // 7 bits only
      "/sca.\n"
      "8070 = 10\n"  // bit 15: the key down leaves the key word to the character
      "3c=126\n"     // the host number is taken modulo 256
      "/asc.\n"
      "1e\t=\t61\n"
      "/tsca.\n"
      "8021=c1\n"  // the upper half from the low 7 bits; the flag at the plain index
      "/tasc.\n"
      "22=e1\n",
      map);
  EXPECT_FALSE(r.old_pad_format);
  EXPECT_EQ(map.key_table[0x41], 0x1E);
  EXPECT_EQ(map.key_table[0x42], 0x41);
  EXPECT_EQ(map.scan_table[0x10], 0x70);
  EXPECT_EQ(map.scan_flags[0x10], 0x70);
  EXPECT_EQ(map.scan_table[0x26], 0x3C);
  EXPECT_EQ(map.scan_flags[0x26], 0);
  EXPECT_EQ(map.ascii_table[0x61], 0x1E);
  EXPECT_EQ(map.scan_table[0xC1], 0x21);
  EXPECT_EQ(map.scan_flags[0xC1], 0x21);
  EXPECT_EQ(map.ascii_table[0xE1], 0x22);

  int set = 0;
  for (int i = 0; i < 256; ++i) {
    set += map.key_table[i] != 0;
    set += map.scan_table[i] != 0;
    set += map.scan_flags[i] != 0;
    set += map.ascii_table[i] != 0;
  }
  EXPECT_EQ(set, 9) << "every other entry is cleared";
}

TEST_F(KeyMapTest, PairLinesInEveryFormOrIgnored) {
  struct Case {
    const char* line;
    int key;  // KeyTable[0x41] afterwards, 0 when the line is ignored
  };
  const Case cases[] = {
      {"1e=41", 0x1E},
      {"1e = 41", 0x1E},
      {"1e\t=\t41", 0x1E},
      {"  1E  =  41  ; text after", 0x1E},
      {"0x1e=0x41", 0x1E},
      {"1e=41\r", 0x1E},
      {"1e 41", 0},
      {"=41", 0},
      {"1e=", 0},
      {"zz=41", 0},
      {"; 1e=41", 0},
      {"# 1e=41", 0},
      {"ffffffff1e=41", 0x1E},
      {"1e==41", 0},
  };
  for (const Case& c : cases) {
    parse_key_map(std::string("/key.\n") + c.line + "\n", map);
    EXPECT_EQ(map.key_table[0x41], c.key) << c.line;
  }
}

TEST_F(KeyMapTest, SectionMarkersAndEnd) {
  std::string text =
      "/KEY.\n"  // markers in any case, compared without the final dot
      "1e=41\n"
      "/keyboard\n"
      "2e=42\n"
      "/End\n"
      "2c=43\n";
  parse_key_map(text, map);
  EXPECT_EQ(map.key_table[0x41], 0x1E);
  EXPECT_EQ(map.key_table[0x42], 0x2E);
  EXPECT_EQ(map.key_table[0x43], 0) << "nothing after /end is read";

  // A NUL byte ends its line.
  parse_key_map(std::string("/key.\n1e=\0"
                            "41\n2e=42\n",
                            19),
                map);
  EXPECT_EQ(map.key_table[0x41], 0);
  EXPECT_EQ(map.key_table[0x42], 0x2E);
}

// The rows themselves are the joystick ports' (joystick_test); the file only routes its
// pad section there.
TEST_F(KeyMapTest, PadSectionDefinesTheJoystickRows) {
  machine.joy.pad_map[1][0] = 0x12345678;
  KeyMapResult r = parse_key_map(
      "0 = 1 2 4 8\n"  // before the pad section: not a pad line
      "/pad.\n"
      "0 = 1 2 4 8 A B C D * * * * * * * *\n"
      "2 = 12\n",
      map);
  EXPECT_FALSE(r.old_pad_format);
  const uint32_t* row = machine.joy.pad_map[0];
  EXPECT_EQ(row[0], ~(1u << 15));
  EXPECT_EQ(row[3], ~(1u << 12));
  EXPECT_EQ(row[7], ~(1u << 8));
  EXPECT_EQ(row[8], 0xFFFFFFFFu);
  EXPECT_EQ(machine.joy.pad_map[2][1], ~(1u << 15));
  EXPECT_EQ(machine.joy.pad_map[1][0], 0x12345678u) << "a row the file does not name keeps its entries";

  machine.joy.pad_map[0][0] = 0;
  parse_key_map("/key.\n0 = 1 2 4 8\n", map);
  EXPECT_EQ(machine.joy.pad_map[0][0], 0u);
}

TEST_F(KeyMapTest, OldPadLettersMarkTheFile) {
  for (const char* line : {"0 = 1 2 X", "0 = 1 2 z", "3 = Y"}) {
    EXPECT_TRUE(parse_key_map(std::string("/pad.\n") + line + "\n", map).old_pad_format) << line;
  }
  EXPECT_FALSE(parse_key_map("/pad.\n0 = 1 2 4 8 A\n/key.\n1e=41 ; x\n", map).old_pad_format);
}

// Any bytes at all: the parser reads within each line and writes within the tables
// (the sanitizer build watches both).
TEST_F(KeyMapTest, ArbitraryBytesAreReadSafely) {
  const char alphabet[] = "/scaktdpnexyzXYZ0123456789abcdefABCDEFL*=;# \t\r\n\x80\xff-+";
  uint32_t seed = 12345;
  for (int file = 0; file < 200; ++file) {
    std::string text = file % 2 ? "/pad.\n" : "/key.\n";
    for (int i = 0; i < 400; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += (seed >> 16) % 5 == 0 ? static_cast<char>(seed >> 24) : alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    parse_key_map(text, map);
  }
  SUCCEED();
}

TEST_F(KeyMapTest, BuiltinTables) {
  set_builtin_key_tables(map);
  struct Entry {
    uint8_t vk, x68;
    bool no_key_word;  // the key down leaves the key buffer alone
  };
  // clang-format off
  const Entry keys[] = {
      {0x10, 0x70, true},  {0x11, 0x71, true},  {0x7A, 0x72, true},  {0x7B, 0x73, true},  // modifiers
      {0x13, 0x54, false}, {0x21, 0x39, false}, {0x22, 0x38, false}, {0x23, 0x3A, false},
      {0x24, 0x36, false}, {0x25, 0x3B, false}, {0x26, 0x3C, false}, {0x27, 0x3D, false},
      {0x28, 0x3E, false}, {0x2D, 0x5E, false}, {0x2E, 0x37, false}, {0x70, 0x63, false},
      {0x79, 0x6C, false},                                                                 // no character
      {'A', 0x1E, true},   {'Q', 0x11, true},   {'Z', 0x2A, true},   {'M', 0x30, true},
      {'1', 0x02, true},   {'0', 0x0B, true},   {0x0D, 0x1D, true},  {0x60, 0x4F, true},   // characters
  };
  // clang-format on
  for (Entry e : keys) {
    EXPECT_EQ(map.key_table[e.vk], e.x68) << int(e.vk);
    EXPECT_EQ(map.scan_table[e.vk], e.x68) << int(e.vk);
    EXPECT_EQ(map.scan_flags[e.vk], e.no_key_word ? e.x68 : 0) << int(e.vk);
  }
  const Entry characters[] = {{0x08, 0x0F}, {0x0D, 0x1D}, {0x1B, 0x01}, {' ', 0x35}, {'!', 0x02}, {'\'', 0x08},
                              {'0', 0x0B},  {'1', 0x02},  {'9', 0x0A},  {'d', 0x20}, {'D', 0x20}, {'*', 0x28}};
  for (Entry e : characters) EXPECT_EQ(map.ascii_table[e.vk], e.x68) << e.vk;
  EXPECT_EQ(map.key_table[0x7C], 0) << "F13 has no key";
}

TEST_F(KeyMapTest, LoadedFromTheStartFolderThenTheProgramFolder) {
  StartFolder folder;
  set_builtin_key_tables(machine.key_map);
  load_key_map();
  EXPECT_EQ(machine.key_map.key_table[0x26], 0x3C) << "no file: the tables stay";

  std::filesystem::create_directory(folder.file("bin"));
  program_paths().exe_folder = folder.file("bin");
  auto write_text = [](const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  };
  // A line of more than 255 characters is read as its beginning only: its tail is not a
  // line of its own.
  std::string long_comment = "; " + std::string(253, '-') + "2c=43";
  write_text(folder.file("bin/AT2X.KEY"), "/key.\r\n1e=41\r\n" + long_comment + "\r\n");
  load_key_map();
  EXPECT_EQ(machine.key_map.key_table[0x41], 0x1E);
  EXPECT_EQ(machine.key_map.key_table[0x43], 0);
  EXPECT_EQ(machine.key_map.key_table[0x26], 0) << "a file replaces the built-in tables";

  write_text(folder.file("AT2X.KEY"), "/key.\n2e=41\n");
  load_key_map();
  EXPECT_EQ(machine.key_map.key_table[0x41], 0x2E) << "the start folder comes first";
  EXPECT_EQ(startup_log().back(), "loading..:" + folder.file("AT2X.KEY"));
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(KeyMapTest, OldPadSectionShowsTheNoticeOnce) {
  StartFolder folder;
  FILE* f = std::fopen(folder.file("AT2X.KEY").c_str(), "w");
  std::fputs("/pad.\n0 = 1 2 X Y\n1 = Z\n", f);
  std::fclose(f);
  load_key_map();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0],
            "PAD定義変更のお知らせ|PADの定義ファイルが変更になりました。\n\r新しいAT2X.KEYに差し替えてください。");
}

}  // namespace
}  // namespace koru::test
