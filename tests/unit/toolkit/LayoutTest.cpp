// Layout of aligned and anchored children.
#include <gtest/gtest.h>

#include "platform/toolkit/Forms.h"
#include "tests/unit/support/HeadlessFixture.h"

namespace platform {
namespace {

// Places panels in forms of known size and compares the rectangles that the layout gives them.
// While a form is still loading, children keep the positions they are given; LoadedDesign, or at
// the latest Show, ends that phase and lays them out. From then on, changes to size, visibility,
// border or alignment take effect at once, so tests read the bounds straight after an assignment.
// The order of these steps matters, because designed positions decide the order of aligned cells
// and the starting point of anchors.
class LayoutTest : public HeadlessTest {};

struct Designed : TForm {
  Designed() : TForm(nullptr, "Designed") {
    SetBounds(0, 0, 400, 300);
    LoadedDesign();  // children made from here on are laid out at once
  }
};

TEST_F(LayoutTest, ClientChildFillsTheClientAreaInsetByTheBorder) {
  Designed form;
  TPanel client(&form, "client");
  client.Align = TAlign::alClient;
  form.BorderWidth = 5;
  // The border is taken off on both sides: 400 - 2 * 5 = 390 and 300 - 2 * 5 = 290.
  EXPECT_EQ(client.BoundsRect(), (TRect{5, 5, 390, 290}));

  form.Width = 500;  // follows its parent's size
  EXPECT_EQ(client.BoundsRect(), (TRect{5, 5, 490, 290}));
}

TEST_F(LayoutTest, EdgesAreTakenTopBottomLeftRightThenClientGetsTheRest) {
  Designed form;
  TPanel top(&form, "top"), bottom(&form, "bottom"), left(&form, "left"), right(&form, "right"),
      client(&form, "client");
  top.Height = 30;
  bottom.Height = 47;
  left.Width = 20;
  right.Width = 40;
  top.Align = TAlign::alTop;
  bottom.Align = TAlign::alBottom;
  left.Align = TAlign::alLeft;
  right.Align = TAlign::alRight;
  client.Align = TAlign::alClient;

  EXPECT_EQ(top.BoundsRect(), (TRect{0, 0, 400, 30}));
  EXPECT_EQ(bottom.BoundsRect(), (TRect{0, 253, 400, 47}));
  // Top and bottom take the full width first, so the sides get the height between them: 300 - 30 -
  // 47 = 223. The client then gets 400 - 20 - 40 = 340 of the width.
  EXPECT_EQ(left.BoundsRect(), (TRect{0, 30, 20, 223}));
  EXPECT_EQ(right.BoundsRect(), (TRect{360, 30, 40, 223}));
  EXPECT_EQ(client.BoundsRect(), (TRect{20, 30, 340, 223}));

  top.Visible = false;  // hidden children take no room
  EXPECT_EQ(client.BoundsRect(), (TRect{20, 0, 340, 253}));
}

TEST_F(LayoutTest, BottomChildOfANestedPanelFollowsThePanel) {
  Designed form;
  TPanel splash(&form, "splash");
  TPanel footer(&splash, "footer");
  footer.Height = 47;
  footer.Align = TAlign::alBottom;
  // The footer was aligned before its panel had its final size. Filling the form makes the panel
  // 300 high, and the footer must move along to 300 - 47 = 253.
  splash.Align = TAlign::alClient;
  EXPECT_EQ(footer.BoundsRect(), (TRect{0, 253, 400, 47}));

  form.Height = 500;
  EXPECT_EQ(footer.BoundsRect(), (TRect{0, 453, 400, 47}));
}

// A title-bar strip: cells aligned right, designed left to right as min,
// max, restore, close, but constructed in another order.
struct Strip : TForm {
  Strip() : TForm(nullptr, "Strip") {
    SetBounds(0, 0, 400, 300);
    task.SetBounds(200, 3, 194, 38);
    const std::pair<TPanel*, int> design[] = {
        {&close, 150}, {&min, 0}, {&restore, 100}, {&max, 50}};
    for (auto [cell, left] : design) {
      cell->SetBounds(left, 0, 48, 38);
      cell->Align = TAlign::alRight;
    }
    // Called after the cells have their designed positions, since their Left values are what the
    // right-aligned order is read from.
    LoadedDesign();
  }
  TPanel task{this, "task"};
  TPanel close{&task, "close"};
  TPanel min{&task, "min"};
  TPanel restore{&task, "restore"};
  TPanel max{&task, "max"};
};

TEST_F(LayoutTest, RightAlignedCellsKeepTheirDesignedOrderWhateverIsHidden) {
  Strip form;
  // The cell designed furthest right goes to the edge, and the others follow at steps of 48: 146,
  // 98, 50 and 2.
  EXPECT_EQ(form.close.Left, 194 - 48);
  EXPECT_EQ(form.restore.Left, 194 - 96);
  EXPECT_EQ(form.max.Left, 194 - 144);
  EXPECT_EQ(form.min.Left, 194 - 192);

  // The cells to the left of the hidden one close the gap, so max moves from 50 to 98 and min from
  // 2 to 50.
  form.restore.Visible = false;
  EXPECT_EQ(form.close.Left, 146);
  EXPECT_EQ(form.max.Left, 98);
  EXPECT_EQ(form.min.Left, 50);

  form.restore.Visible = true;
  form.max.Visible = false;
  EXPECT_EQ(form.close.Left, 146);
  EXPECT_EQ(form.restore.Left, 98);
  EXPECT_EQ(form.min.Left, 50);
  EXPECT_EQ(form.restore.Height, 38);
}

TEST_F(LayoutTest, RightAlignedCellsOfEqualDesignKeepConstructionOrder) {
  Designed form;
  TPanel strip(&form, "strip");
  strip.SetBounds(0, 0, 100, 20);
  TPanel first(&strip, "first"), second(&strip, "second");
  // Alignment is set in the reverse of construction order, which must not matter. The cell
  // constructed last ends up outermost at 100 - 30 = 70, and the first next to it at 40.
  for (TPanel* cell : {&second, &first}) {
    cell->Width = 30;
    cell->Align = TAlign::alRight;
  }
  form.LoadedDesign();
  EXPECT_EQ(second.Left, 70);
  EXPECT_EQ(first.Left, 40);
}

struct AnchorCase {
  TAnchors anchors;
  TRect expected;  // after the parent grows by 100 x 50
};

// Uses WithParamInterface because HeadlessTest already brings the test base class; TestWithParam
// would add a second one.
class AnchorTest : public HeadlessTest, public ::testing::WithParamInterface<AnchorCase> {};

TEST_P(AnchorTest, NotAlignedChildFollowsTheAnchoredSides) {
  Designed form;
  TPanel child(&form, "child");
  child.SetBounds(300, 10, 50, 40);
  child.Anchors = GetParam().anchors;
  form.LoadedDesign();

  form.SetBounds(0, 0, 500, 350);
  EXPECT_EQ(child.BoundsRect(), GetParam().expected);
}

// The parent grows by 100 x 50. Right alone moves the child from 300 to 400, while left and right
// together stretch it from 50 to 150. Bottom works the same way with the 50: top 10 becomes 60, or
// height 40 becomes 90.
INSTANTIATE_TEST_SUITE_P(Table, AnchorTest,
                         ::testing::Values(AnchorCase{akLeft | akTop, {300, 10, 50, 40}},
                                           AnchorCase{akTop | akRight, {400, 10, 50, 40}},
                                           AnchorCase{akLeft | akRight | akTop, {300, 10, 150, 40}},
                                           AnchorCase{akLeft | akBottom, {300, 60, 50, 40}},
                                           AnchorCase{akLeft | akTop | akBottom,
                                                      {300, 10, 50, 90}}));

TEST_F(LayoutTest, TitleStripAnchoredTopRightKeepsItsPlaceOnResize) {
  Strip form;
  form.task.Anchors = akTop | akRight;
  form.Show();
  ShowWindow(form.Handle(), SW_SHOWMAXIMIZED);
  // The strip keeps its distance from the right edge: the form grows by 1920 - 400 = 1520, which
  // is added to the designed 200.
  EXPECT_EQ(form.task.Left, 1920 - 400 + 200);
  EXPECT_EQ(form.task.Top, 3);
  ShowWindow(form.Handle(), SW_SHOWNORMAL);
  EXPECT_EQ(form.task.Left, 200);
}

TEST_F(LayoutTest, NothingMovesWhileTheStoredLayoutIsApplied) {
  TForm form(nullptr, "f");
  TPanel anchored(&form, "anchored"), aligned(&form, "aligned");
  anchored.SetBounds(300, 10, 50, 40);
  anchored.Anchors = akTop | akRight;
  aligned.SetBounds(120, 0, 30, 20);
  aligned.Align = TAlign::alRight;
  form.SetBounds(0, 0, 912, 570);  // the stored size
  EXPECT_EQ(anchored.Left, 300);
  EXPECT_EQ(aligned.Left, 120);

  form.Show();  // loaded at the latest when realised
  // The anchor counts from the stored size of 912, so the earlier resize does not move the child
  // afterwards. The aligned panel is placed only now, at 912 - 30 = 882.
  EXPECT_EQ(anchored.Left, 300);
  EXPECT_EQ(aligned.BoundsRect(), (TRect{882, 0, 30, 570}));
}

TEST_F(LayoutTest, BorderDoesNotMoveNotAlignedChildren) {
  Designed form;
  TPanel child(&form, "child");
  child.SetBounds(7, 8, 10, 10);
  form.LoadedDesign();
  // The border insets aligned children only; this one has no alignment and keeps its place.
  form.BorderWidth = 5;
  EXPECT_EQ(child.BoundsRect(), (TRect{7, 8, 10, 10}));
}

}  // namespace
}  // namespace platform
