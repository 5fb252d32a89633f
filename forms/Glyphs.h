#pragma once
// The title-bar glyphs: 18x18 white pictures on a transparent background.
// Kept free of toolkit and backend headers: every backend paints TImage.Picture
// from these rows.
#include <array>
#include <string_view>

constexpr int kGlyphSize = 18;

struct Glyph {
  std::string_view name;
  // kGlyphSize rows of kGlyphSize characters: '#' a white pixel, '.' a transparent one.
  std::array<std::string_view, kGlyphSize> rows;

  bool Opaque(int x, int y) const { return rows[y][x] == '#'; }
};

// The glyph called name ("min", "max", "restore", "close"); null for any other name.
const Glyph* FindGlyph(std::string_view name);
