#pragma once
// The glyph rasteriser of every host: FreeType draws the glyphs, fontconfig finds the
// font, iconv (CP932) turns the Shift JIS codes into Unicode.

#include <memory>
#include <string>

#include "platform/host.h"

namespace koru {

class FreeTypeGlyphs final : public GlyphRasteriser {
 public:
  FreeTypeGlyphs();
  ~FreeTypeGlyphs() override;
  FreeTypeGlyphs(const FreeTypeGlyphs&) = delete;
  FreeTypeGlyphs& operator=(const FreeTypeGlyphs&) = delete;

  // The face is matched through fontconfig; when the match has no Japanese characters, a
  // Japanese gothic font takes its place.
  bool open(std::string_view face, int pixel_width, int pixel_height) override;
  bool render(uint32_t code, int cell_w, int cell_h, uint8_t* rows, int bytes_per_row) override;

  // After a successful open: the font file in use and whether it has Japanese characters.
  const std::string& font_file() const;
  bool japanese() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace koru
