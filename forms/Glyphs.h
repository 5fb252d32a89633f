#pragma once
// The title-bar glyphs: 18x18 white pictures on a transparent background.
// The shell's one definition of them; the forms hand them to their image
// controls as bitmaps (GlyphPicture), which is all a backend paints.
#include <array>
#include <string_view>

#include "platform/toolkit/Controls.h"

constexpr int kGlyphSize = 18;

struct Glyph {
  std::string_view name;
  // kGlyphSize rows of kGlyphSize characters: '#' a white pixel, '.' a transparent one.
  std::array<std::string_view, kGlyphSize> rows;

  bool Opaque(int x, int y) const { return rows[y][x] == '#'; }
};

// The glyph called name ("min", "max", "restore", "close"); null for any other name.
const Glyph* FindGlyph(std::string_view name);

// The glyph called name as an image control's picture; empty for any other name.
platform::TMonoBitmap GlyphPicture(std::string_view name);
