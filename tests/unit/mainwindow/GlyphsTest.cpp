// The title-bar glyphs and the pictures the stored layouts name.
#include <gtest/gtest.h>

#include <string>

#include "forms/FMainLayout.h"
#include "forms/FMyDialogsLayout.h"
#include "forms/FWINLayout.h"
#include "forms/Glyphs.h"

namespace {

TEST(GlyphsTest, EachGlyphIsAnEighteenPixelSquareOfWhiteOnTransparent) {
  for (const char* name : {"min", "max", "restore", "close"}) {
    SCOPED_TRACE(name);
    const Glyph* glyph = FindGlyph(name);
    ASSERT_NE(glyph, nullptr);
    int opaque = 0;
    for (std::string_view row : glyph->rows) {
      ASSERT_EQ(row.size(), static_cast<size_t>(kGlyphSize));
      for (char c : row) {
        ASSERT_TRUE(c == '#' || c == '.') << row;
        opaque += c == '#';
      }
    }
    EXPECT_GT(opaque, 0);
  }
  EXPECT_EQ(FindGlyph("maximise"), nullptr);
  EXPECT_EQ(FindGlyph(""), nullptr);
}

// The picture an image control gets holds the glyph's pixels where its rows
// put them (row y, column x), in white.
TEST(GlyphsTest, PicturesCarryTheGlyphsRowsInWhite) {
  for (const char* name : {"min", "max", "restore", "close"}) {
    SCOPED_TRACE(name);
    const Glyph* glyph = FindGlyph(name);
    ASSERT_NE(glyph, nullptr);
    const platform::TMonoBitmap picture = GlyphPicture(name);
    ASSERT_EQ(picture.Width, kGlyphSize);
    ASSERT_EQ(picture.Height, kGlyphSize);
    ASSERT_EQ(picture.Mask.size(), static_cast<size_t>(kGlyphSize * kGlyphSize));
    EXPECT_EQ(picture.Color, platform::clWhite);
    for (int y = 0; y < kGlyphSize; ++y) {
      for (int x = 0; x < kGlyphSize; ++x) {
        ASSERT_EQ(picture.Opaque(x, y), glyph->rows[y][x] == '#') << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(GlyphPicture("maximise").Empty());
  EXPECT_TRUE(GlyphPicture("").Empty());
}

// Every picture of the three forms is one of the glyphs, and the glyphs
// carry the tags their click and hover handlers go by.
void ExpectPaintableGlyphs(const platform::TControl& control) {
  for (const platform::TControl* child : control.Children()) {
    if (child->Kind() == platform::TControlKind::Image) {
      const auto& image = static_cast<const platform::TImage&>(*child);
      bool known = false;
      for (const char* name : {"min", "max", "restore", "close"}) {
        known = known || image.Picture.Get() == GlyphPicture(name);
      }
      EXPECT_TRUE(known) << image.Name();
    }
    ExpectPaintableGlyphs(*child);
  }
}

TEST(GlyphsTest, LayoutsNameExistingGlyphsWithTheirTags) {
  TFMainLayout main;
  TFWINLayout child(nullptr);
  TFMyDialogsLayout dialog;
  ExpectPaintableGlyphs(main);
  ExpectPaintableGlyphs(child);
  ExpectPaintableGlyphs(dialog);
  for (const platform::TImage* glyphs : {&main.strip.imgMin, &child.strip.imgMin}) {
    EXPECT_EQ(glyphs->Picture.Get(), GlyphPicture("min"));
    EXPECT_EQ(glyphs->Tag, 0);
  }
  EXPECT_EQ(main.strip.imgMax.Tag, 1);
  EXPECT_EQ(main.strip.imgMax2.Picture.Get(), GlyphPicture("restore"));
  EXPECT_EQ(main.strip.imgMax2.Tag, 2);
  EXPECT_EQ(main.strip.imgCls.Tag, 3);
  EXPECT_EQ(child.strip.imgCls.Tag, 3);
  EXPECT_EQ(dialog.imgCls.Picture.Get(), GlyphPicture("close"));
  EXPECT_EQ(dialog.imgCls.Tag, 3);
}

}  // namespace
