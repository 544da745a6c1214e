// Choosing the font through fontconfig and drawing the CG ROM's glyphs with FreeType.

#include "host/freetype_glyphs.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace koru {
namespace {

struct FontFile {
  std::string path;
  int index = 0;
  bool japanese = false;
};

// Kana (full and half width) and a kanji: a font with all three can draw the image.
bool has_japanese(FcPattern* font) {
  FcCharSet* chars = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) return false;
  return FcCharSetHasChar(chars, 0x3042) && FcCharSetHasChar(chars, 0xFF76) && FcCharSetHasChar(chars, 0x6F22);
}

// The installed scalable font closest to the family; a Japanese-capable and monospaced
// one is preferred where the family leaves the choice open.
std::optional<FontFile> match_font(FcConfig* config, const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return std::nullopt;
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!font) return std::nullopt;
  std::optional<FontFile> out;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
    FontFile f;
    f.path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(font, FC_INDEX, 0, &f.index);
    f.japanese = has_japanese(font);
    out = f;
  }
  FcPatternDestroy(font);
  return out;
}

// The requested face, else the IPA gothic font, else any Japanese monospaced font; a font
// without Japanese characters only when the host has no other.
std::optional<FontFile> choose_font(FcConfig* config, const std::string& family) {
  std::optional<FontFile> first;
  for (const std::string& candidate : {family, std::string("IPAGothic"), std::string("monospace")}) {
    std::optional<FontFile> f = match_font(config, candidate);
    if (f && f->japanese) return f;
    if (!first) first = f;
  }
  return first;
}

}  // namespace

struct FreeTypeGlyphs::Impl {
  FT_Library library = nullptr;
  FcConfig* fonts = nullptr;  // our own, so that nothing of it outlives us
  FT_Face face = nullptr;
  iconv_t from_cp932 = reinterpret_cast<iconv_t>(-1);
  std::optional<std::string> requested;  // the face name the loaded font was chosen for
  FontFile font;
  int descent = 0;  // pixels below the baseline in the em box
  FT_Int32 hinting = FT_LOAD_DEFAULT;

  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
    if (fonts) FcConfigDestroy(fonts);
    if (from_cp932 != reinterpret_cast<iconv_t>(-1)) iconv_close(from_cp932);
  }

  bool load(const std::string& family) {
    if (requested == family && face) return true;
    if (!fonts) fonts = FcInitLoadConfigAndFonts();
    if (!fonts) return false;
    if (face) FT_Done_Face(face);
    face = nullptr;
    requested.reset();
    std::optional<FontFile> f = choose_font(fonts, family);
    if (!f) return false;
    FT_Face loaded = nullptr;
    if (FT_New_Face(library, f->path.c_str(), f->index, &loaded) != 0) return false;
    if (!FT_IS_SCALABLE(loaded)) {
      FT_Done_Face(loaded);
      return false;
    }
    face = loaded;
    font = *f;
    requested = family;
    return true;
  }

  // The Unicode character of a half-width code or a two-byte Shift JIS code; 0 when the
  // code names none (control codes, lead bytes alone, unassigned codes).
  char32_t to_unicode(uint32_t code) {
    if (code < 0x20 || code == 0x7F) return 0;
    // The X68000 (like Windows with its Japanese fonts) shows the yen sign at 0x5C, where
    // CP932 names the backslash.
    if (code == 0x5C) return 0xA5;
    char in[2];
    std::size_t in_left = 0;
    if (code > 0xFF) {
      in[0] = static_cast<char>(code >> 8);
      in[1] = static_cast<char>(code);
      in_left = 2;
    } else {
      in[0] = static_cast<char>(code);
      in_left = 1;
    }
    unsigned char out[8];
    char* in_ptr = in;
    char* out_ptr = reinterpret_cast<char*>(out);
    std::size_t out_left = sizeof out;
    iconv(from_cp932, nullptr, nullptr, nullptr, nullptr);
    if (iconv(from_cp932, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) || in_left != 0 ||
        sizeof out - out_left != 4)
      return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
  }
};

FreeTypeGlyphs::FreeTypeGlyphs() : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) impl_->library = nullptr;
  impl_->from_cp932 = iconv_open("UTF-32LE", "CP932");
}

FreeTypeGlyphs::~FreeTypeGlyphs() = default;

const std::string& FreeTypeGlyphs::font_file() const { return impl_->font.path; }
bool FreeTypeGlyphs::japanese() const { return impl_->font.japanese; }

bool FreeTypeGlyphs::open(std::string_view face, int pixel_width, int pixel_height) {
  Impl& m = *impl_;
  if (!m.library || m.from_cp932 == reinterpret_cast<iconv_t>(-1) || pixel_height <= 0) return false;
  if (!m.load(std::string(face))) return false;
  if (FT_Set_Pixel_Sizes(m.face, static_cast<FT_UInt>(std::max(pixel_width, 0)), static_cast<FT_UInt>(pixel_height)) !=
      0)
    return false;
  // The em box fills the cell height, so descenders end at the cell's last row.
  m.descent =
      static_cast<int>(std::lround(-m.face->descender * static_cast<double>(pixel_height) / m.face->units_per_EM));
  m.descent = std::clamp(m.descent, 0, pixel_height / 2);
  // Below ten pixels the font's own hints close the bowls of a, e and s; the autohinter
  // keeps them open.
  m.hinting = pixel_height < 10 ? FT_LOAD_FORCE_AUTOHINT : FT_LOAD_DEFAULT;
  return true;
}

namespace {

bool pixel_set(const FT_Bitmap& b, int x, int y) {
  const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
  if (b.pixel_mode == FT_PIXEL_MODE_MONO) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  return row[x] >= 128;  // an embedded grey bitmap
}

// Where a glyph of `size` pixels starting at `wanted` lands in a cell of `cell` pixels:
// moved inside where it would stick out; a glyph larger than the cell is cut at the far
// side.
int fit(int wanted, int size, int cell) {
  if (wanted + size > cell) wanted = cell - size;
  return std::max(wanted, 0);
}

}  // namespace

bool FreeTypeGlyphs::render(uint32_t code, int cell_w, int cell_h, uint8_t* rows, int bytes_per_row) {
  Impl& m = *impl_;
  if (!m.face || cell_w <= 0 || cell_h <= 0 || bytes_per_row * 8 < cell_w) return false;
  std::fill(rows, rows + static_cast<std::ptrdiff_t>(cell_h) * bytes_per_row, 0);
  char32_t ch = m.to_unicode(code);
  FT_UInt index = ch ? FT_Get_Char_Index(m.face, ch) : 0;
  // A character the font lacks, or one it cannot draw, stays blank.
  if (index == 0 || FT_Load_Glyph(m.face, index, FT_LOAD_TARGET_MONO | m.hinting) != 0) return true;
  FT_GlyphSlot slot = m.face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return true;
  const FT_Bitmap& b = slot->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_MONO && b.pixel_mode != FT_PIXEL_MODE_GRAY) return true;

  const int w = static_cast<int>(b.width);
  const int h = static_cast<int>(b.rows);
  // Half-width characters start at the cell's left edge; full-width ones are centred on
  // their advance.
  int pen = 0;
  if (code > 0xFF) pen = (cell_w - static_cast<int>(slot->advance.x >> 6)) / 2;
  const int x0 = fit(pen + slot->bitmap_left, w, cell_w);
  const int y0 = fit(cell_h - m.descent - slot->bitmap_top, h, cell_h);
  for (int y = 0; y < h && y0 + y < cell_h; ++y) {
    uint8_t* out = rows + static_cast<std::ptrdiff_t>(y0 + y) * bytes_per_row;
    for (int x = 0; x < w && x0 + x < cell_w; ++x) {
      if (pixel_set(b, x, y)) out[(x0 + x) >> 3] |= static_cast<uint8_t>(0x80 >> ((x0 + x) & 7));
    }
  }
  return true;
}

}  // namespace koru
