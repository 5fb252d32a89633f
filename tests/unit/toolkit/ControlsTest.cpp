// Properties and input of single controls.
#include <gtest/gtest.h>

#include "platform/toolkit/Forms.h"
#include "tests/unit/support/HeadlessFixture.h"

namespace platform {
namespace {

// Builds small trees of controls under a TForm, then assigns properties or calls the Fire methods
// in place of a user, and checks what the controls report back. The fixture supplies the headless
// backend, which keeps error messages in a list that can be compared. Children are declared after
// their form, so they are destroyed first, while their parent still exists. Caption parsing is
// driven by a table and has a fixture of its own.
class ControlsTest : public HeadlessTest {};

// Counts the control's own reactions to property changes.
struct CountingPanel : TPanel {
  using TPanel::TPanel;
  int changes = 0;
  void Changed() override { ++changes; }
};

// Three of the six assignments count: the first Width, the first Caption and the font color, so a
// font change must reach its control. Repeating a value stays silent, and SetQuietly sets Visible
// without calling Changed.
TEST_F(ControlsTest, OnlyAChangedValueNotifies) {
  TForm form(nullptr, "f");
  CountingPanel panel(&form, "p");
  panel.Width = 10;
  panel.Width = 10;
  panel.Caption = "x";
  panel.Caption = "x";
  panel.Font.Color = clWhite;
  panel.Visible.SetQuietly(false);
  EXPECT_EQ(panel.changes, 3);
}

TEST_F(ControlsTest, ParentColorFollowsTheParentUntilSwitchedOff) {
  TForm form(nullptr, "f");
  TPanel strip(&form, "strip"), cell(&strip, "cell");
  strip.Color = 0x123456;
  cell.Color = 0x0000FF;
  cell.ParentColor = true;
  EXPECT_EQ(cell.EffectiveColor(), 0x123456u);
  // The cell's own color was kept while the parent's was in use, so it comes back without being
  // assigned again.
  cell.ParentColor = false;
  EXPECT_EQ(cell.EffectiveColor(), 0x0000FFu);
}

TEST_F(ControlsTest, ShowingNeedsEveryParentVisible) {
  TForm form(nullptr, "f");
  TPanel strip(&form, "strip"), cell(&strip, "cell");
  form.Show();
  EXPECT_TRUE(cell.Showing());
  strip.Visible = false;
  EXPECT_FALSE(cell.Showing());
  EXPECT_TRUE(cell.Visible);
}

TEST_F(ControlsTest, BoundsInFormAddsTheParentsOffsets) {
  TForm form(nullptr, "f");
  form.SetBounds(100, 100, 400, 300);
  TPanel strip(&form, "strip"), cell(&strip, "cell");
  strip.SetBounds(200, 3, 100, 38);
  cell.SetBounds(48, 0, 48, 38);
  // The cell's 48 is added to the strip's 200 to give 248. The form's own 100, 100 stays out,
  // because the result is relative to the form.
  EXPECT_EQ(cell.BoundsInForm(), (TRect{248, 3, 48, 38}));
}

TEST_F(ControlsTest, FontSizeInPointsAndPixels) {
  TForm form(nullptr, "f");
  form.Font.SetSize(28);
  // The numbers fit 96 pixels per inch: 28 * 96 / 72 = 37.3 gives 37, and on the way back 37 * 72
  // / 96 = 27.75 must round up to 28.
  EXPECT_EQ(form.Font.Height, 37);
  EXPECT_EQ(form.Font.Size(), 28);
  form.Font.Height = 20;
  EXPECT_EQ(form.Font.Size(), 15);
}

TEST_F(ControlsTest, DestroyedChildLeavesItsParent) {
  TForm form(nullptr, "f");
  {
    TPanel temporary(&form, "t");
    EXPECT_EQ(form.Children().size(), 1u);
  }
  EXPECT_TRUE(form.Children().empty());
}

TEST_F(ControlsTest, ErrorInAHandlerIsReportedAndTheNextEventStillRuns) {
  TForm form(nullptr, "f");
  TPanel panel(&form, "p");
  int clicks = 0;
  panel.OnClick = [&](TControl&) {
    ++clicks;
    throw std::runtime_error("handler failed");
  };
  // FireClick has to catch the exception itself; if it escaped, the second click would not be
  // reached.
  panel.FireClick();
  panel.FireClick();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(Headless().messageBoxes,
            (std::vector<std::string>{"handler failed", "handler failed"}));
}

TEST_F(ControlsTest, MouseEventsReachTheirHandlers) {
  TForm form(nullptr, "f");
  TImage image(&form, "img");
  std::vector<std::string> seen;
  image.OnMouseEnter = [&](TControl& c) { seen.push_back("enter " + c.Name()); };
  image.OnMouseLeave = [&](TControl& c) { seen.push_back("leave " + c.Name()); };
  image.OnMouseDown = [&](TControl&, TMouseButton, int x, int y) {
    seen.push_back("down " + std::to_string(x) + "," + std::to_string(y));
  };
  image.FireMouseEnter();
  image.FireMouseDown(TMouseButton::mbLeft, 3, 4);
  image.FireMouseLeave();
  EXPECT_EQ(seen, (std::vector<std::string>{"enter img", "down 3,4", "leave img"}));
}

struct CaptionCase {
  const char* caption;
  // 0 when the caption has no accelerator.
  char accelerator;
  const char* shown;
};

class BitBtnCaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(BitBtnCaptionTest, AcceleratorAndDisplayedCaption) {
  TBitBtn button(nullptr, "b");
  button.Caption.SetQuietly(GetParam().caption);
  EXPECT_EQ(button.Accelerator(), GetParam().accelerator);
  EXPECT_EQ(button.DisplayCaption(), GetParam().shown);
}

// A doubled ampersand shows as one and marks nothing, so in "A && &B" the accelerator is B. An
// ampersand at the very end has no letter to mark and stays visible.
INSTANTIATE_TEST_SUITE_P(Table, BitBtnCaptionTest,
                         ::testing::Values(CaptionCase{"确定(&O)", 'O', "确定(O)"},
                                           CaptionCase{"&Cancel", 'C', "Cancel"},
                                           CaptionCase{"A && B", 0, "A & B"},
                                           CaptionCase{"A && &B", 'B', "A & B"},
                                           CaptionCase{"plain", 0, "plain"},
                                           CaptionCase{"end&", 0, "end&"}));

TEST_F(ControlsTest, EditSelectAllSelectsTheWholeText) {
  TForm form(nullptr, "f");
  TEdit edit(&form, "ed");
  edit.Text = "默认";
  edit.SelectAll();
  EXPECT_EQ(edit.SelStart, 0);
  EXPECT_EQ(edit.SelLength, 6);  // bytes of UTF-8
  edit.UserEdited("typed");
  EXPECT_EQ(edit.Text.Get(), "typed");
}

}  // namespace
}  // namespace platform
