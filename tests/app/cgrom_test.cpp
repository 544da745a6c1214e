// The CG ROM image: its Shift JIS layout, the glyph sets drawn from a host font, the cache
// and the user font.

#include "app/cgrom.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/startup_log.h"
#include "cpu/memory.h"
#include "host/freetype_glyphs.h"
#include "machine/machine_state.h"
#include "machine/options.h"
#include "support/machine_fixture.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

using Image = std::vector<uint8_t>;

CgRomImage view(Image& rom) { return CgRomImage(rom.data(), rom.size()); }

const GlyphSet& glyph_set(std::string_view name) {
  for (const GlyphSet& s : kGlyphSets)
    if (s.name == name) return s;
  throw std::invalid_argument("no glyph set");
}

int full_width_index(uint32_t code) {
  for (int g = 0; g < 7238; ++g)
    if (full_width_code(g) == code) return g;
  return -1;
}

TEST(CgRomLayout, FullWidthShiftJisCodes) {
  struct Case {
    int glyph;
    uint32_t code;
  };
  const Case cases[] = {
      // clang-format off
      {0, 0x8140},     // the first symbol, the ideographic space
      {62, 0x817E},    // the last trail byte below 0x7F
      {63, 0x8180},    // ... and 0x7F is skipped
      {187, 0x81FC},   // the last trail byte of a lead byte
      {188, 0x8240},
      {751, 0x84FC},   // the end of JIS row 0x28
      {752, 0x889F},   // the first kanji (row 0x30)
      {5169, 0x9FFC},  // the last code of lead byte 0x9F ...
      {5170, 0xE040},  // ... and lead bytes continue at 0xE0
      {7237, 0xEAFC},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(full_width_code(c.glyph), c.code) << "glyph " << c.glyph;
}

TEST(CgRomLayout, SetsTileTheImageExceptTheTwoGaps) {
  std::vector<int> owner(kCgRomSize, 0);
  for (const GlyphSet& s : kGlyphSets) {
    std::size_t end = s.offset + static_cast<std::size_t>(s.glyphs) * s.bytes_per_glyph();
    ASSERT_LE(end, kCgRomSize) << s.name;
    for (std::size_t i = s.offset; i < end; ++i) ++owner[i];
  }
  for (std::size_t i = 0; i < kCgRomSize; ++i) {
    bool gap = (i >= 0x388C0 && i <= 0x39FFF) || (i >= 0xBF3B0 && i <= 0xBF3FF);
    ASSERT_EQ(owner[i], gap ? 0 : 1) << std::hex << "offset 0x" << i;
  }
}

// Fills each cell and writes the character code into its first two bytes.
class StubGlyphs : public GlyphRasteriser {
 public:
  int fail_at_open = -1;           // the open() that fails, counted from 0
  std::vector<std::string> cells;  // "WxH" of the first render after each open
  int opens = 0;
  int renders = 0;

  bool open(std::string_view, int, int) override {
    fresh_open_ = true;
    return opens++ != fail_at_open;
  }
  bool render(uint32_t code, int cell_w, int cell_h, uint8_t* rows, int bytes_per_row) override {
    if (fresh_open_) cells.push_back(std::to_string(cell_w) + "x" + std::to_string(cell_h));
    fresh_open_ = false;
    ++renders;
    std::fill(rows, rows + cell_h * bytes_per_row, 0xFF);
    rows[0] = static_cast<uint8_t>(code >> 8);
    rows[1] = static_cast<uint8_t>(code);
    return true;
  }

 private:
  bool fresh_open_ = false;
};

TEST(CgRomBuild, DrawsEachSetInOrderIntoItsPlaceAndKeepsTheGaps) {
  Image rom(kCgRomSize, 0x5A);
  StubGlyphs stub;
  ASSERT_TRUE(build_cg_rom(view(rom), stub, "face"));
  EXPECT_EQ(stub.cells, (std::vector<std::string>{"8x8", "8x16", "12x12", "6x12", "12x24", "16x16", "24x24"}));
  EXPECT_EQ(stub.renders, 5 * 256 + 2 * 7238);
  for (const GlyphSet& s : kGlyphSets) {
    for (int g = 0; g < s.glyphs; ++g) {
      uint32_t code = s.full_width ? full_width_code(g) : static_cast<uint32_t>(g);
      const uint8_t* cell = &rom[s.offset + static_cast<std::size_t>(g) * s.bytes_per_glyph()];
      ASSERT_EQ(cell[0] << 8 | cell[1], static_cast<int>(code)) << s.name << " glyph " << g;
    }
  }
  EXPECT_TRUE(std::all_of(rom.begin() + 0x388C0, rom.begin() + 0x3A000, [](uint8_t b) { return b == 0x5A; }));
  EXPECT_TRUE(std::all_of(rom.begin() + 0xBF3B0, rom.begin() + 0xBF400, [](uint8_t b) { return b == 0x5A; }));
}

TEST(CgRomBuild, AFaceThatCannotBeUsedLeavesTheImage) {
  Image rom(kCgRomSize, 0x5A);
  StubGlyphs stub;
  stub.fail_at_open = 5;  // the 16 x 16 set, after five sets were drawn
  EXPECT_FALSE(build_cg_rom(view(rom), stub, "face"));
  EXPECT_TRUE(std::all_of(rom.begin(), rom.end(), [](uint8_t b) { return b == 0x5A; }));
}

// One glyph of a built image.
struct Glyph {
  const GlyphSet& set;
  const uint8_t* bits;

  bool pixel(int x, int y) const { return bits[y * set.bytes_per_row() + x / 8] & (0x80 >> (x % 8)); }
  bool blank() const {
    return std::all_of(bits, bits + set.bytes_per_glyph(), [](uint8_t b) { return b == 0; });
  }
  std::vector<uint8_t> bytes() const { return {bits, bits + set.bytes_per_glyph()}; }
  // Bits right of the cell width, in the last byte of each row.
  bool padding_clear() const {
    for (int y = 0; y < set.height; ++y)
      for (int x = set.width; x < set.bytes_per_row() * 8; ++x)
        if (pixel(x, y)) return false;
    return true;
  }
  int top_row() const {
    for (int y = 0; y < set.height; ++y)
      for (int x = 0; x < set.width; ++x)
        if (pixel(x, y)) return y;
    return -1;
  }
  int lowest_row() const {
    for (int y = set.height - 1; y >= 0; --y)
      for (int x = 0; x < set.width; ++x)
        if (pixel(x, y)) return y;
    return -1;
  }
  // Twice the centre column of the inked pixels.
  int twice_centre() const {
    int left = set.width, right = -1;
    for (int y = 0; y < set.height; ++y)
      for (int x = 0; x < set.width; ++x)
        if (pixel(x, y)) left = std::min(left, x), right = std::max(right, x);
    return left + right;
  }
};

// The image built from the host's Japanese font, once for all the cases below.
class FontGlyphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    glyphs_ = new FreeTypeGlyphs;
    rom_ = new Image(kCgRomSize, 0);
    built_ = build_cg_rom(view(*rom_), *glyphs_, kDefaultWinFont);
  }
  static void TearDownTestSuite() {
    delete glyphs_;
    delete rom_;
  }
  void SetUp() override {
    if (!built_ || !glyphs_->japanese())
      GTEST_SKIP() << "no Japanese font is installed (Debian: fonts-ipafont-gothic); the font glyphs are not checked";
  }

  static Glyph glyph(const GlyphSet& set, uint32_t code) {
    int g = set.full_width ? full_width_index(code) : static_cast<int>(code);
    EXPECT_GE(g, 0) << std::hex << code;
    return Glyph{set, rom_->data() + set.offset + static_cast<std::size_t>(std::max(g, 0)) * set.bytes_per_glyph()};
  }

  static FreeTypeGlyphs* glyphs_;
  static Image* rom_;
  static bool built_;
};

FreeTypeGlyphs* FontGlyphTest::glyphs_ = nullptr;
Image* FontGlyphTest::rom_ = nullptr;
bool FontGlyphTest::built_ = false;

TEST_F(FontGlyphTest, NoGlyphInksBeyondItsCell) {
  for (const GlyphSet& s : kGlyphSets) {
    for (int g = 0; g < s.glyphs; ++g) {
      Glyph glyph{s, rom_->data() + s.offset + static_cast<std::size_t>(g) * s.bytes_per_glyph()};
      ASSERT_TRUE(glyph.padding_clear()) << s.name << " glyph " << g;
    }
  }
}

TEST_F(FontGlyphTest, SampleGlyphsOfEverySizeAreDrawnAndDistinct) {
  // 'A' 'B' 'g' '0', the yen sign at 0x5C, half-width katakana A.
  const uint32_t half[] = {0x41, 0x42, 0x67, 0x30, 0x5C, 0xB1};
  // Hiragana A, katakana A, full-width A, kanji 漢 and 熙 (the last one of JIS level 2).
  const uint32_t full[] = {0x82A0, 0x8341, 0x8260, 0x8ABF, 0xEAA4};
  for (const GlyphSet& s : kGlyphSets) {
    SCOPED_TRACE(s.name);
    std::vector<std::vector<uint8_t>> seen;
    for (uint32_t code : s.full_width ? std::vector<uint32_t>(std::begin(full), std::end(full))
                                      : std::vector<uint32_t>(std::begin(half), std::end(half))) {
      Glyph g = glyph(s, code);
      EXPECT_FALSE(g.blank()) << std::hex << code;
      EXPECT_EQ(std::count(seen.begin(), seen.end(), g.bytes()), 0) << std::hex << code << " looks like another";
      seen.push_back(g.bytes());
    }
    // Spaces and control codes stay blank.
    EXPECT_TRUE(glyph(s, s.full_width ? 0x8140 : 0x20).blank());
    if (!s.full_width) {
      EXPECT_TRUE(glyph(s, 0x0D).blank());
    }
  }
}

// g and p reach below the baseline and still stand on it: their bowls begin on the row
// where x begins (a descender that did not fit would push the letter up).
TEST_F(FontGlyphTest, DescendersFitBelowTheBaseline) {
  for (std::string_view name : {"8x16", "12x12", "6x12", "12x24"}) {
    const GlyphSet& s = glyph_set(name);
    SCOPED_TRACE(s.name);
    Glyph x = glyph(s, 'x');
    for (uint32_t code : {'a', 'g', 'p'}) EXPECT_EQ(glyph(s, code).top_row(), x.top_row()) << char(code);
    EXPECT_EQ(glyph(s, 'a').lowest_row(), x.lowest_row());
    EXPECT_GT(glyph(s, 'g').lowest_row(), x.lowest_row());
    EXPECT_GT(glyph(s, 'p').lowest_row(), x.lowest_row());
  }
}

TEST_F(FontGlyphTest, FullWidthGlyphsAreCentred) {
  for (std::string_view name : {"16x16", "24x24"}) {
    const GlyphSet& s = glyph_set(name);
    for (uint32_t code : {0x8ABFu, 0x8341u, 0x82A0u}) {
      EXPECT_NEAR(glyph(s, code).twice_centre(), s.width - 1, 3) << s.name << std::hex << " " << code;
    }
  }
}

class CgRomFallbackTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_FALSE(tmp.path().empty());
    paths.start_folder = tmp.folder("start");
    paths.exe_folder = tmp.folder("exe");
    cwd = std::make_unique<ScopedCurrentDirectory>(paths.start_folder);
    host.rasteriser = &stub;
    clear_startup_log();
  }
  void TearDown() override {
    cwd.reset();
    MachineTest::TearDown();
  }

  bool fallback() { return load_cg_rom_fallback(view(rom), paths, "IPAGothic", host); }
  static Image pattern(uint8_t seed) {
    Image image(kCgRomSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + seed);
    return image;
  }
  static std::string text(const Image& image) { return std::string(image.begin(), image.end()); }
  // Compared here: a failure would print the whole image.
  static bool holds(const std::string& path, const Image& image) { return read_file(path) == text(image); }
  std::string cache_in(const std::string& folder) const { return folder + "/cgrom.tmp"; }

  TempFolder tmp;
  ProgramPaths paths;
  std::unique_ptr<ScopedCurrentDirectory> cwd;
  StubGlyphs stub;
  Image rom = Image(kCgRomSize, 0);
};

TEST_F(CgRomFallbackTest, BuildsWithANoticeAndCachesTheImageForTheNextStart) {
  ASSERT_TRUE(fallback());
  EXPECT_GT(stub.renders, 0);
  ASSERT_EQ(host.notices.size(), 1u);
  // The notice names this host's system where the original named Windows.
  utsname u{};
  ASSERT_EQ(::uname(&u), 0);
  EXPECT_EQ(host.notices[0], std::string("X68000の cgrom.dat フォントファイルが見つかりません\n"
                                         "表示するフォントに") +
                                 u.sysname +
                                 "のフォントを使います\n"
                                 "準備が出来るまでお待ちください");
  EXPECT_EQ(host.notices_hidden, 1);
  const Image built = rom;
  EXPECT_TRUE(holds(cache_in(paths.start_folder), built));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(paths.start_folder), {}), 1);

  // The next start loads the cache without drawing anything.
  StubGlyphs unused;
  host.rasteriser = &unused;
  rom.assign(kCgRomSize, 0);
  ASSERT_TRUE(fallback());
  EXPECT_TRUE(rom == built);
  EXPECT_EQ(unused.renders, 0);
  EXPECT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(startup_log().back(), "loading..:" + cache_in(paths.start_folder));
}

TEST_F(CgRomFallbackTest, CacheIsTakenFromTheStartThenTheExecutableFolderWhenWhole) {
  struct Case {
    const char* what;
    int start_size_change;  // size of the start folder's cache minus an image; 99: none
    bool exe_cache;
    uint8_t loaded;  // seed of the image loaded; 0: the image is built
  };
  const Case cases[] = {
      // clang-format off
      {"both folders", 0, true, 1},
      {"only the executable folder", 99, true, 2},
      {"one byte short in the start folder", -1, true, 2},
      {"one byte long, none elsewhere", 1, false, 0},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(cache_in(paths.start_folder));
    std::filesystem::remove(cache_in(paths.exe_folder));
    if (c.start_size_change != 99) {
      Image start = pattern(1);
      start.resize(static_cast<std::size_t>(static_cast<long>(kCgRomSize) + c.start_size_change), 0);
      write_file(cache_in(paths.start_folder), text(start));
    }
    if (c.exe_cache) write_file(cache_in(paths.exe_folder), text(pattern(2)));
    stub.renders = 0;
    ASSERT_TRUE(fallback());
    if (c.loaded) {
      EXPECT_TRUE(rom == pattern(c.loaded));
      EXPECT_EQ(stub.renders, 0);
    } else {
      EXPECT_GT(stub.renders, 0);
      // A file longer than the cache is not KORU's: it stays, and the cache goes to the
      // next folder that takes it.
      EXPECT_EQ(read_file(cache_in(paths.start_folder)).size(), kCgRomSize + 1);
      EXPECT_EQ(read_file(cache_in(paths.exe_folder)).size(), kCgRomSize);
    }
  }
}

TEST_F(CgRomFallbackTest, CacheGoesToTheFirstFolderThatTakesIt) {
  // A folder of the cache's name stands in the way of writing it.
  std::string other = tmp.folder("other");
  cwd.reset();
  cwd = std::make_unique<ScopedCurrentDirectory>(other);
  std::filesystem::create_directory(cache_in(other));
  ASSERT_TRUE(fallback());
  EXPECT_TRUE(holds(cache_in(paths.start_folder), rom));

  std::filesystem::remove(cache_in(paths.start_folder));
  std::filesystem::create_directory(cache_in(paths.start_folder));
  ASSERT_TRUE(fallback());
  EXPECT_TRUE(holds(cache_in(paths.exe_folder), rom));

  // Nowhere to write: the image built is used all the same.
  std::filesystem::remove(cache_in(paths.exe_folder));
  std::filesystem::create_directory(cache_in(paths.exe_folder));
  stub.renders = 0;
  rom.assign(kCgRomSize, 0);
  EXPECT_TRUE(fallback());
  EXPECT_GT(stub.renders, 0);
}

TEST_F(CgRomFallbackTest, FailsWhenNothingCanBeBuilt) {
  stub.fail_at_open = 0;
  EXPECT_FALSE(fallback());
  EXPECT_EQ(host.notices_hidden, 1);
  host.rasteriser = nullptr;
  EXPECT_FALSE(fallback());
  EXPECT_FALSE(file_exists(cache_in(paths.start_folder)));
  EXPECT_TRUE(rom == Image(kCgRomSize, 0));
}

TEST_F(CgRomFallbackTest, UserFontReplacesTheImageOnlyWhenItIsExactlyOneImage) {
  const std::string font = tmp / "user.fnt";
  for (long change : {-1L, 1L, 0L}) {
    SCOPED_TRACE(change);
    Image data = pattern(3);
    data.resize(static_cast<std::size_t>(static_cast<long>(kCgRomSize) + change), 0x11);
    write_file(font, text(data));
    rom.assign(kCgRomSize, 0);
    EXPECT_EQ(apply_user_font(view(rom), font), change == 0);
    EXPECT_TRUE(rom == (change == 0 ? pattern(3) : Image(kCgRomSize, 0)));
  }
  EXPECT_FALSE(apply_user_font(view(rom), tmp / "missing.fnt"));

  // The machine's image lies at 0xF00000 of the address space.
  machine.ram = address_space_image();
  ASSERT_NE(machine.ram, nullptr);
  clear_address_space();
  machine.options.font.set(font);
  apply_user_font();
  EXPECT_TRUE(std::equal(rom.begin(), rom.end(), machine.ram + kCgRomAddress));
  clear_address_space();
}

}  // namespace
}  // namespace koru::test
