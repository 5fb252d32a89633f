#include <gtest/gtest.h>

#include "settings/ColorText.h"

namespace {

TEST(ColorFromTextTest, FollowsTheColourRule) {
  const struct {
    const char* text;
    platform::TColor expected;
  } cases[] = {
      // Red in the low byte, then green, then blue.
      {"#457569", 0x697545},
      {"457569", 0x697545},
      {"#58f", 0xFF8855},
      {"58F", 0xFF8855},
      {"fff", platform::clWhite},
      {"#FFFFFF", platform::clWhite},
      {"#000", platform::clBlack},
      {"#D20103", 0x0301D2},
      {"#d20103", 0x0301D2},
      {"#32635A", 0x5A6332},
      // Lengths other than 3 or 6 after the "#".
      {"", platform::clBtnFace},
      {"#", platform::clBtnFace},
      {"#12345", platform::clBtnFace},
      {"#1234567", platform::clBtnFace},
      {"##123456", platform::clBtnFace},
      {"#ff", platform::clBtnFace},
      // Only one "#" is dropped; anything not a base-16 digit gives the face colour.
      {"#12345g", platform::clBtnFace},
      {"#12 456", platform::clBtnFace},
      {"##58f", platform::clBtnFace},
      {"xyz", platform::clBtnFace},
      {"0x1234", platform::clBtnFace},
      // Lengths are bytes: two 3-byte characters are six bytes, none a digit.
      {"红色", platform::clBtnFace},
      {"#红", platform::clBtnFace},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColorFromText(c.text), c.expected) << "text '" << c.text << "'";
  }
}

TEST(ColorFromTextTest, SplitsIntoChannels) {
  const platform::TColor c = ColorFromText("#457569");
  EXPECT_EQ(platform::RedOf(c), 0x45);
  EXPECT_EQ(platform::GreenOf(c), 0x75);
  EXPECT_EQ(platform::BlueOf(c), 0x69);
}

}  // namespace
