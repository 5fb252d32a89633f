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

// Every picture of the three forms can be painted, and the glyphs carry the
// tags their click and hover handlers go by.
void ExpectPaintableGlyphs(const platform::TControl& control) {
  for (const platform::TControl* child : control.Children()) {
    if (child->Kind() == platform::TControlKind::Image) {
      const auto& image = static_cast<const platform::TImage&>(*child);
      EXPECT_NE(FindGlyph(image.Picture.Get()), nullptr) << image.Name();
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
  for (const platform::TImage* glyphs : {&main.imgMin, &child.imgMin}) {
    EXPECT_EQ(glyphs->Picture.Get(), "min");
    EXPECT_EQ(glyphs->Tag, 0);
  }
  EXPECT_EQ(main.imgMax.Tag, 1);
  EXPECT_EQ(main.imgMax2.Picture.Get(), "restore");
  EXPECT_EQ(main.imgMax2.Tag, 2);
  EXPECT_EQ(main.imgCls.Tag, 3);
  EXPECT_EQ(child.imgCls.Tag, 3);
  EXPECT_EQ(dialog.imgCls.Picture.Get(), "close");
  EXPECT_EQ(dialog.imgCls.Tag, 3);
}

}  // namespace
