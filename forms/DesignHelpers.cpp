#include "forms/DesignHelpers.h"

#include "forms/Glyphs.h"
#include "platform/toolkit/Controls.h"

namespace forms_detail {

void SetUpGlyph(platform::TImage& image, int tag, const std::string& picture) {
  image.Align = platform::TAlign::alClient;
  image.Center = true;
  image.Cursor = platform::TCursor::crHandPoint;
  image.Picture = GlyphPicture(picture);
  image.Tag = tag;
}

void SetUpTitleBar(platform::TPanel& strip, const platform::TRect& designed, int cellWidth) {
  using namespace platform;
  strip.SetBounds(designed.Left, designed.Top, designed.Width, designed.Height);
  strip.Anchors = akTop | akRight;
  strip.ParentColor = false;
  strip.Visible = false;

  static const char* const kPictures[] = {"min", "max", "restore", "close"};
  int left = 2;
  int tag = 0;
  for (TControl* cell : strip.Children()) {
    cell->SetBounds(left, 0, cellWidth, designed.Height);
    cell->Align = TAlign::alRight;
    cell->ParentColor = true;  // the strip's colour until the mouse is over the glyph
    cell->Visible = false;
    left += cellWidth;
    SetUpGlyph(static_cast<TImage&>(*cell->Children().front()), tag, kPictures[tag]);
    ++tag;
  }
}

void SetUpNoticeLine(platform::TPanel& line) {
  using namespace platform;
  line.Align = TAlign::alBottom;
  line.Height = 32;
  line.ParentColor = false;
  line.Color = 0x00C8F0FF;       // pale yellow
  line.Font.Color = 0x00000090;  // dark red
  line.Font.Height = 18;
  line.Alignment = TAlignment::taCenter;
  line.WordWrap = false;
  line.Visible = false;
}

}  // namespace forms_detail
