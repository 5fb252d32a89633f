#pragma once
// Small helpers the stored layouts share.
#include <string>

#include "platform/toolkit/Controls.h"

namespace forms_detail {

// A title-bar glyph: fills its cell, the picture of the glyph so named
// (Glyphs.h) centred, hand cursor.
void SetUpGlyph(platform::TImage& image, int tag, const std::string& picture);

// The title-bar strip at its designed place, with its four cells (its
// children: minimise, maximise, restore, close, left to right, each holding
// its glyph) as wide as cellWidth and as high as the strip. Everything stays
// hidden until LayoutTitleBar shows what is switched on.
void SetUpTitleBar(platform::TPanel& strip, const platform::TRect& designed, int cellWidth);

// The notice line along the bottom edge of a browser window: a line of text
// on a warning colour, the page above it; hidden.
void SetUpNoticeLine(platform::TPanel& line);

}  // namespace forms_detail
