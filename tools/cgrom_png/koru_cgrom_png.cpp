// koru-cgrom-png: draws a CG ROM image as a PNG picture so that the glyphs can be looked
// at. Without --rom the image is built from the host font, as start-up does without a
// CG ROM file.
//
//   koru-cgrom-png OUT.png [--rom FILE] [--face NAME] [--set 16x16] [--first N]
//                  [--count N] [--columns N] [--scale N]

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cgrom.h"
#include "host/freetype_glyphs.h"
#include "machine/options.h"

namespace {

using koru::GlyphSet;

struct Settings {
  std::string out;
  std::string rom;
  std::string face = koru::kDefaultWinFont;
  std::string set;  // empty: every set
  int first = 0;
  int count = -1;  // -1: to the end of the set
  int scale = 1;
  int columns = 0;  // 0: 16 for half-width sets, 94 (one JIS row) for full-width ones
};

void usage() {
  std::fputs(
      "usage: koru-cgrom-png OUT.png [--rom FILE] [--face NAME] [--set WxH] [--first N] [--count N] [--columns N]\n"
      "                      [--scale N]\n",
      stderr);
}

// An option is taken only when a value follows it. An option given last, or an unknown one,
// matches no branch and, as it starts with "--", cannot become the output path either, so parsing
// fails. The same goes for a second plain argument, since s.out is then already filled.
bool parse(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--rom" && has_value) {
      s.rom = argv[++i];
    } else if (arg == "--face" && has_value) {
      s.face = argv[++i];
    } else if (arg == "--set" && has_value) {
      s.set = argv[++i];
    } else if (arg == "--first" && has_value) {
      s.first = std::atoi(argv[++i]);
    } else if (arg == "--count" && has_value) {
      s.count = std::atoi(argv[++i]);
    } else if (arg == "--columns" && has_value) {
      s.columns = std::atoi(argv[++i]);
    } else if (arg == "--scale" && has_value) {
      s.scale = std::atoi(argv[++i]);
    } else if (s.out.empty() && arg.rfind("--", 0) != 0) {
      s.out = arg;
    } else {
      return false;
    }
  }
  // Keeps later arithmetic sound: a negative first would index before the set's glyphs, and a
  // negative column count would break the row division. Zero columns passes because main replaces
  // it with the set's default.
  return !s.out.empty() && s.scale >= 1 && s.scale <= 16 && s.first >= 0 && s.columns >= 0;
}

// The caller sizes rom beforehand; its size is the most that is read from a file.
bool load_rom(const Settings& s, std::vector<uint8_t>& rom) {
  if (!s.rom.empty()) {
    std::FILE* f = std::fopen(s.rom.c_str(), "rb");
    if (!f) return false;
    std::size_t n = std::fread(rom.data(), 1, rom.size(), f);
    std::fclose(f);
    // A short file only draws a warning. The bytes it did not supply keep the zeros main put
    // there, so their glyphs come out blank.
    if (n != rom.size()) std::fprintf(stderr, "koru-cgrom-png: %s holds only %zu bytes\n", s.rom.c_str(), n);
    return true;
  }
  koru::FreeTypeGlyphs glyphs;
  if (!koru::build_cg_rom(koru::CgRomImage(rom.data(), rom.size()), glyphs, s.face)) return false;
  std::fprintf(stderr, "koru-cgrom-png: font %s%s\n", glyphs.font_file().c_str(),
               glyphs.japanese() ? "" : " (no Japanese characters)");
  return true;
}

// A picture of grey-lined cells, glyph pixels black on white.
class Picture {
 public:
  Picture(int width, int height)
      : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * height * 3, 255) {}
  // Dots outside the picture are dropped, so callers need no clipping of their own.
  void set(int x, int y, uint8_t grey) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    p[0] = p[1] = p[2] = grey;
  }
  bool write(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero: ok
    // becomes false and control goes on to the cleanup below.
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
      png_init_io(png, f);
      png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
                   PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png, info);
      for (int y = 0; y < height_; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgb_[static_cast<std::size_t>(y) * width_ * 3]));
      png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose comes first so that the file is closed even after a failure; its own result counts
    // because buffered data may only reach the disk here.
    return std::fclose(f) == 0 && ok;
  }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> rgb_;
};

struct Block {
  const GlyphSet* set;
  int first;
  int count;
  int columns;
  // Rounds up so that a partly filled last row is kept: 95 glyphs in 94 columns give (95 + 93) /
  // 94 = 2 rows.
  int rows() const { return (count + columns - 1) / columns; }
  int cell_w() const { return set->width + 1; }
  int cell_h() const { return set->height + 1; }
  // Each cell carries the grid line on its left, and the extra 1 closes the right edge: 16 columns
  // of 8-pixel glyphs take 16 * 9 + 1 = 145.
  int width() const { return columns * cell_w() + 1; }
  int height() const { return rows() * cell_h() + 1; }
};

// top and the block's sizes are in unscaled dots; only the dot helper multiplies by scale. The
// grid is drawn first, then the glyphs inside it.
void draw(Picture& pic, const Block& b, int top, int scale, const std::vector<uint8_t>& rom) {
  auto dot = [&](int x, int y, uint8_t grey) {
    for (int dy = 0; dy < scale; ++dy)
      for (int dx = 0; dx < scale; ++dx) pic.set(x * scale + dx, (top + y) * scale + dy, grey);
  };
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (x % b.cell_w() == 0 || y % b.cell_h() == 0) dot(x, y, 200);
  const GlyphSet& s = *b.set;
  for (int i = 0; i < b.count; ++i) {
    const uint8_t* glyph = &rom[s.offset + static_cast<std::size_t>(b.first + i) * s.bytes_per_glyph()];
    // The + 1 steps over the cell's grid line. In an 8x16 set with 16 columns, i = 17 lands in
    // column 1, row 1: cx = 9 + 1 = 10, cy = 17 + 1 = 18.
    int cx = (i % b.columns) * b.cell_w() + 1;
    int cy = (i / b.columns) * b.cell_h() + 1;
    // The leftmost pixel is the top bit of a row's first byte: x = 9 tests mask 0x40 of byte 1.
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        if (glyph[y * s.bytes_per_row() + x / 8] & (0x80 >> (x % 8))) dot(cx + x, cy + y, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  if (!parse(argc, argv, s)) {
    usage();
    return 2;
  }
  std::vector<Block> blocks;
  for (const GlyphSet& set : koru::kGlyphSets) {
    if (!s.set.empty() && set.name != s.set) continue;
    // Clamping first and count to the set keeps draw within its glyphs; a set with nothing left is
    // skipped.
    int first = std::min(s.first, set.glyphs);
    int count = s.count < 0 ? set.glyphs - first : std::min(s.count, set.glyphs - first);
    if (count > 0) blocks.push_back({&set, first, count, s.columns ? s.columns : set.full_width ? 94 : 16});
  }
  if (blocks.empty()) {
    std::fprintf(stderr, "koru-cgrom-png: no glyph set '%s' (8x8 8x16 12x12 6x12 12x24 16x16 24x24)\n", s.set.c_str());
    return 2;
  }
  std::vector<uint8_t> rom(koru::kCgRomSize, 0);
  if (!load_rom(s, rom)) {
    std::fprintf(stderr, "koru-cgrom-png: %s\n", s.rom.empty() ? "no usable font" : "cannot read the image");
    return 1;
  }
  constexpr int kGap = 4;
  int width = 0;
  int height = 0;
  for (const Block& b : blocks) {
    width = std::max(width, b.width());
    // The sum must match how top advances in the drawing loop, or the lower blocks would be cut
    // off.
    height += b.height() + kGap;
  }
  Picture pic(width * s.scale, height * s.scale);
  int top = 0;
  for (const Block& b : blocks) {
    draw(pic, b, top, s.scale, rom);
    top += b.height() + kGap;
  }
  if (!pic.write(s.out)) {
    std::fprintf(stderr, "koru-cgrom-png: cannot write %s\n", s.out.c_str());
    return 1;
  }
  return 0;
}
