// Reading the text screen: the glyph index of the CG ROM in use, the cells of the
// displayed text plane, and their characters in UTF-8.

#include "script/screen_text.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "app/cgrom.h"
#include "machine/machine_state.h"
#include "video/io_crtc.h"
#include "video/vid_text.h"
#include "video/video_output.h"

namespace koru {
namespace {

constexpr uint32_t kHalfGlyphs = 0x3A800;  // the 8 x 16 set, codes 0-255
constexpr uint32_t kHalfBytes = 256 * 16;
constexpr uint32_t kFullGlyphs = 0x00000;  // the 16 x 16 set, rows of two bytes
constexpr int kFullCount = 7238;
constexpr uint32_t kFullBytes = kFullCount * 32;
constexpr uint32_t kPlaneBytes = 0x20000;
constexpr uint32_t kLineBytes = 128;              // one line of a plane: 1024 pixels
constexpr const char* kUnknown = "\xEF\xBF\xBD";  // U+FFFD

using Half = std::array<uint8_t, 16>;
using Full = std::array<uint8_t, 32>;

template <std::size_t N>
struct BytesHash {
  std::size_t operator()(const std::array<uint8_t, N>& a) const {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : a) h = (h ^ b) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};

template <std::size_t N>
bool blank(const std::array<uint8_t, N>& a) {
  for (uint8_t b : a) {
    if (b) return false;
  }
  return true;
}

// A Shift JIS character as UTF-8, as the CP932 code page reads it; empty when it has none.
std::string cp932_to_utf8(const char* bytes, std::size_t n) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  char in[2] = {bytes[0], n > 1 ? bytes[1] : '\0'};
  char out[8];
  char* in_ptr = in;
  char* out_ptr = out;
  std::size_t in_left = n, out_left = sizeof out;
  std::size_t r = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || in_left != 0) return {};
  return std::string(out, static_cast<std::size_t>(out_ptr - out));
}

// The half-width codes that stand for characters of their own: ASCII and the half-width
// katakana. The other codes hold the machine's own graphic characters, which have no
// Unicode counterpart.
bool half_code_has_character(int code) { return (code >= 0x21 && code <= 0x7E) || (code >= 0xA1 && code <= 0xDF); }

// Which glyph stands for which character, built from the CG ROM image and kept until
// the image changes (a reset that loads another font, the settings' font file). Where
// two codes share a glyph, the first in code order is read.
class GlyphIndex {
 public:
  void refresh() {
    const uint8_t* rom = machine.ram + kCgRomAddress;
    if (built_ && std::memcmp(half_copy_.data(), rom + kHalfGlyphs, kHalfBytes) == 0 &&
        std::memcmp(full_copy_.data(), rom + kFullGlyphs, kFullBytes) == 0) {
      return;
    }
    half_copy_.assign(rom + kHalfGlyphs, rom + kHalfGlyphs + kHalfBytes);
    full_copy_.assign(rom + kFullGlyphs, rom + kFullGlyphs + kFullBytes);
    half_.clear();
    full_.clear();
    for (int code = 0; code < 256; ++code) {
      if (!half_code_has_character(code)) continue;
      Half g;
      std::memcpy(g.data(), rom + kHalfGlyphs + code * 16, 16);
      if (blank(g)) continue;
      char c = static_cast<char>(code);
      std::string text = cp932_to_utf8(&c, 1);
      if (!text.empty()) half_.emplace(g, std::move(text));
    }
    for (int i = 0; i < kFullCount; ++i) {
      Full g;
      std::memcpy(g.data(), rom + kFullGlyphs + static_cast<uint32_t>(i) * 32, 32);
      if (blank(g)) continue;
      uint32_t code = full_width_code(i);
      char sjis[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
      std::string text = cp932_to_utf8(sjis, 2);
      if (!text.empty()) full_.emplace(g, std::move(text));
    }
    built_ = true;
  }

  const std::string* half(const Half& g) const {
    auto it = half_.find(g);
    return it == half_.end() ? nullptr : &it->second;
  }
  const std::string* full(const Full& g) const {
    auto it = full_.find(g);
    return it == full_.end() ? nullptr : &it->second;
  }

 private:
  bool built_ = false;
  std::vector<uint8_t> half_copy_, full_copy_;
  std::unordered_map<Half, std::string, BytesHash<16>> half_;
  std::unordered_map<Full, std::string, BytesHash<32>> full_;
};

GlyphIndex& glyph_index() {
  static GlyphIndex index;
  return index;
}

// The ways a cell's four planes are looked at, in the order they are tried: every plane
// together, each plane alone, and each of those inverted.
constexpr int kViews = 10;

// One cell of the text plane: the 16 bytes of each of the four planes.
struct Cell {
  uint8_t plane[4][16];

  uint8_t view(int v, int row) const {
    int base = v % 5;
    uint8_t b = base == 0 ? static_cast<uint8_t>(plane[0][row] | plane[1][row] | plane[2][row] | plane[3][row])
                          : plane[base - 1][row];
    return v >= 5 ? static_cast<uint8_t>(~b) : b;
  }
  // No glyph shows: each plane is all clear or all set (a blank cell, a blank in reverse
  // video as the function-key line draws its boxes, the cursor's block over nothing).
  bool blank() const {
    for (const uint8_t* p : plane) {
      uint8_t any = 0, all = 0xFF;
      for (int r = 0; r < 16; ++r) {
        any |= p[r];
        all &= p[r];
      }
      if (any != 0 && all != 0xFF) return false;
    }
    return true;
  }
};

// The displayed part of the text plane, in cells: what the text layer shows from the
// scroll position on.
struct Screen {
  int columns = 0, rows = 0;
  std::vector<Cell> cells;
  const Cell& at(int row, int column) const { return cells[static_cast<std::size_t>(row * columns + column)]; }
};

Screen read_cells() {
  Screen s;
  if (!machine.ram) return s;
  DisplayGeometry g = display_geometry(kOutputLines);
  s.columns = static_cast<int>(g.width / 8);
  s.rows = g.output_lines / 16;
  if (s.columns <= 0 || s.rows <= 0) return s;
  const uint32_t first_byte = machine.crtc.reg[10] >> 3;
  const uint32_t first_line = machine.crtc.reg[11];
  const uint8_t* vram = machine.ram + kTextVramBase;
  s.cells.resize(static_cast<std::size_t>(s.columns * s.rows));
  for (int r = 0; r < s.rows; ++r) {
    for (int c = 0; c < s.columns; ++c) {
      Cell& cell = s.cells[static_cast<std::size_t>(r * s.columns + c)];
      uint32_t byte = (first_byte + static_cast<uint32_t>(c)) % kLineBytes;
      for (int line = 0; line < 16; ++line) {
        uint32_t y = (first_line + static_cast<uint32_t>(r * 16 + line)) & 0x3FF;
        for (uint32_t p = 0; p < 4; ++p) cell.plane[p][line] = vram[p * kPlaneBytes + y * kLineBytes + byte];
      }
    }
  }
  return s;
}

const std::string* match_half(const GlyphIndex& index, const Cell& cell) {
  for (int v = 0; v < kViews; ++v) {
    Half g;
    for (int r = 0; r < 16; ++r) g[static_cast<std::size_t>(r)] = cell.view(v, r);
    if (blank(g)) continue;
    if (const std::string* t = index.half(g)) return t;
  }
  return nullptr;
}

const std::string* match_full(const GlyphIndex& index, const Cell& left, const Cell& right) {
  for (int v = 0; v < kViews; ++v) {
    Full g;
    for (int r = 0; r < 16; ++r) {
      g[static_cast<std::size_t>(2 * r)] = left.view(v, r);
      g[static_cast<std::size_t>(2 * r + 1)] = right.view(v, r);
    }
    if (blank(g)) continue;
    if (const std::string* t = index.full(g)) return t;
  }
  return nullptr;
}

// One row: its characters and the cell each one starts at.
struct Row {
  std::string text;
  std::vector<std::pair<std::size_t, int>> starts;  // byte offset in text, cell
};

// A full-width glyph is looked for first: its two halves are seldom glyphs of their own.
Row read_row(const GlyphIndex& index, const Screen& s, int r) {
  Row row;
  std::size_t kept = 0;  // the text up to its last character that is no blank
  bool last_full = false;
  for (int c = 0; c < s.columns;) {
    const Cell& cell = s.at(r, c);
    const std::string* t = nullptr;
    int width = 1;
    if (c + 1 < s.columns && !(cell.blank() && s.at(r, c + 1).blank())) {
      t = match_full(index, cell, s.at(r, c + 1));
      // A full-width glyph whose right half is blank has the same pixels as a half-width
      // glyph and a blank where the font draws both alike (、 and ､, ） and ) in a font
      // made from a host font): the character goes with the one before it, full-width
      // after a full-width one, half-width otherwise.
      if (t && !last_full && s.at(r, c + 1).blank() && match_half(index, cell)) t = nullptr;
      if (t) width = 2;
    }
    row.starts.emplace_back(row.text.size(), c);
    if (!t && cell.blank()) {
      row.text += ' ';
    } else {
      if (!t) t = match_half(index, cell);
      row.text += t ? *t : kUnknown;
      kept = row.text.size();
    }
    last_full = width == 2;
    c += width;
  }
  row.text.resize(kept);
  while (!row.starts.empty() && row.starts.back().first >= kept) row.starts.pop_back();
  return row;
}

std::vector<Row> read_rows() {
  std::vector<Row> rows;
  if (!machine.ram) return rows;
  GlyphIndex& index = glyph_index();
  index.refresh();
  Screen s = read_cells();
  for (int r = 0; r < s.rows; ++r) rows.push_back(read_row(index, s, r));
  return rows;
}

}  // namespace

std::vector<std::string> screen_text_lines() {
  std::vector<std::string> out;
  for (Row& r : read_rows()) out.push_back(std::move(r.text));
  return out;
}

std::string screen_text() {
  std::vector<std::string> lines = screen_text_lines();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

bool screen_shows(std::string_view text) {
  int row = 0, column = 0;
  return screen_find(text, row, column);
}

bool screen_find(std::string_view text, int& row, int& column) {
  std::vector<Row> rows = read_rows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::size_t at = rows[r].text.find(text);
    if (at == std::string::npos) continue;
    row = static_cast<int>(r);
    column = 0;
    for (const auto& [offset, cell] : rows[r].starts) {
      if (offset > at) break;
      column = cell;
    }
    return true;
  }
  return false;
}

}  // namespace koru
