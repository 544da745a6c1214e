// The CG ROM image at start-up: the file if there is one, else the "cgrom.tmp" cache, else
// a new image drawn from the host font (and cached); the user font file laid over it.

#include "app/cgrom.h"

#include <sys/utsname.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/safe_file.h"
#include "base/startup_log.h"
#include "base/user_file.h"
#include "machine/machine_state.h"

namespace koru {

const std::array<GlyphSet, 7> kGlyphSets = {{
    // Half-width glyphs of an 8-pixel font are 4 pixels wide and unreadable: the font is
    // drawn at an em of 14 x 9 pixels instead, so a glyph is 7 pixels wide with a free
    // column beside it (descenders move up into the cell).
    {"8x8", 0x3A000, 8, 8, 256, false, 14, 9},
    {"8x16", 0x3A800, 8, 16, 256, false, 0, 16},
    {"12x12", 0x3B800, 12, 12, 256, false, 0, 12},
    {"6x12", 0xBF400, 6, 12, 256, false, 0, 12},
    {"12x24", 0x3D000, 12, 24, 256, false, 0, 24},
    {"16x16", 0x00000, 16, 16, 7238, true, 0, 16},
    {"24x24", 0x40000, 24, 24, 7238, true, 0, 24},
}};

uint32_t full_width_code(int glyph) {
  // The 752 symbols, letters and kana of JIS rows 0x21-0x28 come first; rows 0x29-0x2F
  // hold nothing and are skipped, the kanji begin at row 0x30.
  uint32_t t = glyph < 752 ? static_cast<uint32_t>(glyph) : static_cast<uint32_t>(glyph) + 658;
  uint32_t lead = t / 188 + 0x81;
  if (lead > 0x9F) lead += 0x40;
  uint32_t trail = t % 188 + 0x40;
  if (trail > 0x7E) trail += 1;
  return lead << 8 | trail;
}

bool build_cg_rom(CgRomImage rom, GlyphRasteriser& glyphs, std::string_view face) {
  std::vector<uint8_t> work(rom.begin(), rom.end());
  for (const GlyphSet& set : kGlyphSets) {
    if (!glyphs.open(face, set.em_width, set.em_height)) return false;
    const std::size_t size = static_cast<std::size_t>(set.bytes_per_glyph());
    for (int g = 0; g < set.glyphs; ++g) {
      uint32_t code = set.full_width ? full_width_code(g) : static_cast<uint32_t>(g);
      uint8_t* cell = work.data() + set.offset + static_cast<std::size_t>(g) * size;
      if (!glyphs.render(code, set.width, set.height, cell, set.bytes_per_row())) return false;
    }
  }
  std::copy(work.begin(), work.end(), rom.begin());
  return true;
}

namespace {

// The notice names the host system whose fonts are used.
std::string build_notice() {
  utsname u{};
  std::string system = ::uname(&u) == 0 && u.sysname[0] ? u.sysname : "Linux";
  return "X68000の cgrom.dat フォントファイルが見つかりません\n"
         "表示するフォントに" +
         system +
         "のフォントを使います\n"
         "準備が出来るまでお待ちください";
}

// A file that holds exactly one whole image; false (the image unchanged) for anything
// else, with `r` telling what was found.
bool read_whole_image(const std::string& path, CgRomImage rom, UserFileRead& r) {
  r = read_user_file(path, kCgRomSize);
  if (r.status != UserFileRead::kRead || r.size != kCgRomSize) return false;
  append_log("loading..:" + path);
  std::copy_n(r.data.begin(), kCgRomSize, rom.begin());
  return true;
}

// A cache of the wrong length is damaged (it was written whole) and is built again.
bool load_cache(CgRomImage rom, const ProgramPaths& paths) {
  for (const std::string& folder : search_folders(paths)) {
    UserFileRead r;
    if (read_whole_image(join_path(folder, kCgRomCacheName), rom, r)) return true;
  }
  return false;
}

CgRomImage machine_cg_rom() { return CgRomImage(machine.ram + kCgRomAddress, kCgRomSize); }

}  // namespace

bool load_cg_rom_fallback(CgRomImage rom, const ProgramPaths& paths, std::string_view face, HostServices& host) {
  if (load_cache(rom, paths)) return true;
  GlyphRasteriser* glyphs = host.glyph_rasteriser();
  if (!glyphs) return false;
  host.show_notice(build_notice());
  bool built = build_cg_rom(rom, *glyphs, face);
  host.hide_notice();
  if (!built) return false;
  // Without the cache the next start builds the image again; nothing else is lost.
  write_writable(kCgRomCacheName, std::string_view(reinterpret_cast<const char*>(rom.data()), rom.size()), paths);
  return true;
}

bool load_cg_rom_fallback() {
  if (!machine.ram) return false;
  return load_cg_rom_fallback(machine_cg_rom(), program_paths(), machine.options.winfont.view(), host());
}

bool apply_user_font(CgRomImage rom, std::string_view file) {
  std::string path(file);
  UserFileRead r;
  if (read_whole_image(path, rom, r)) return true;
  if (r.status == UserFileRead::kMissing) {
    report_file_problem("the font file " + path + " (FONT) does not exist; the CG ROM image is used.");
  } else if (r.status == UserFileRead::kFailed) {
    report_file_problem("cannot read the font file " + path + " (FONT): " + r.reason + "; the CG ROM image is used.");
  } else {
    report_file_problem("the font file " + path + " (FONT) is " + std::to_string(r.size) +
                        " bytes: a font file must be " + std::to_string(kCgRomSize) +
                        " bytes. The CG ROM image is used.");
  }
  return false;
}

void apply_user_font() {
  if (machine.ram && !machine.options.font.empty()) apply_user_font(machine_cg_rom(), machine.options.font.view());
}

}  // namespace koru
