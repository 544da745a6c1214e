#pragma once
// The character-generator ROM image: its glyph layout, building it from a host font when
// the user has no CG ROM file, the "cgrom.tmp" cache of a built image, and the user font
// file that replaces it.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/paths.h"
#include "platform/host.h"

namespace koru {

inline constexpr uint32_t kCgRomAddress = 0xF00000;
inline constexpr std::size_t kCgRomSize = 0xC0000;
inline constexpr const char* kCgRomCacheName = "cgrom.tmp";

using CgRomImage = std::span<uint8_t, kCgRomSize>;

// One set of glyphs: rows top to bottom, left pixel in the most significant bit, whole
// bytes per row.
struct GlyphSet {
  std::string_view name;  // "16x16" ...
  uint32_t offset;        // inside the CG ROM image
  int width;
  int height;
  int glyphs;
  bool full_width;  // Shift JIS two-byte characters; else the codes 0-255
  int em_width;     // the size the font is drawn at (0: the same as em_height)
  int em_height;

  int bytes_per_row() const { return (width + 7) / 8; }
  int bytes_per_glyph() const { return bytes_per_row() * height; }
};

// In the order they are built.
extern const std::array<GlyphSet, 7> kGlyphSets;

// The Shift JIS code of full-width glyph g (0-7237): JIS rows 0x21-0x28 (752 glyphs),
// then the kanji from row 0x30.
uint32_t full_width_code(int glyph);

// Draws every glyph set with the face into a copy of the image and stores it when all
// sets could be drawn; the bytes between the sets are kept. False when the face cannot be
// used (the image is then unchanged).
bool build_cg_rom(CgRomImage rom, GlyphRasteriser& glyphs, std::string_view face);

// Start-up when no CG ROM file was found: "cgrom.tmp" from the start folder or the
// executable folder; otherwise the image is built from the host font (with a notice while
// that runs) and saved as "cgrom.tmp" for the next start, a failure to save being
// ignored. False when there is no cache and the build failed.
bool load_cg_rom_fallback(CgRomImage rom, const ProgramPaths& paths, std::string_view face, HostServices& host);
// The same for the machine: the image at 0xF00000, the program paths and WINFONT.
bool load_cg_rom_fallback();

// The user's font file replaces the image when it holds exactly a whole image; a missing
// file or one of any other length changes nothing. True when the image was replaced.
bool apply_user_font(CgRomImage rom, std::string_view file);
// The same with the FONT option, when it names a file.
void apply_user_font();

}  // namespace koru
