// Captions as the GTK backend hands them to GTK: line breaks and the
// accelerator marker of button captions.
#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/ControlPainting.h"

using namespace platform::gtk;

namespace {

TEST(CaptionText, EachLineBreakOfTheToolkitIsOneLineBreak) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"one line", "one line"}, {"a\n\rb\n\rc", "a\nb\nc"},  // the splash caption's LF CR joins
      {"a\r\nb", "a\nb"},       {"a\rb", "a\nb"},           {"a\nb", "a\nb"},
      {"a\n\r", "a\n"},  // a trailing comma's empty last line
      {"a\n\n", "a\n\n"},       {"a\n\r\n\rb", "a\n\nb"},   {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NormalizeLineBreaks(c.text), c.shown);
  }
}

TEST(CaptionText, AmpersandMarksTheMnemonic) {
  struct Case {
    const char* caption;
    const char* label;
  };
  const Case cases[] = {
      {"&O 确 定 ", "_O 确 定 "},
      {" 取 消 ", " 取 消 "},
      {"Save && Close", "Save & Close"},
      {"snake_case", "snake__case"},
      {"&_x", "__x"},
      {"trailing&", "trailing&"},
      {"&确定", "_确定"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(MnemonicLabel(c.caption), c.label);
  }
}

}  // namespace
