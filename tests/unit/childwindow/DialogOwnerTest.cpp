// The shared dialog belongs to the window whose page raised it: it is shown
// for that window and centred on it, each time it opens.
#include <gtest/gtest.h>

#include "tests/unit/support/BridgeFixture.h"

namespace {

using namespace platform;

class DialogOwnerTest : public BridgeTest {};

TEST_F(DialogOwnerTest, TheDialogOpensOverTheWindowWhosePageRaisedItEachTime) {
  TFWIN* child = OpenChild({{"t", "收费明细"}, {"w", 40}, {"h", 30}});
  ASSERT_NE(child, nullptr);
  child->NativeBoundsChanged(20, 40, 400, 300);  // the user moved it to a corner

  struct Seen {
    TForm* parent;
    int centreX;
    int centreY;
  };
  std::vector<Seen> seen;
  AnswerDialogs([&seen](TFMyDialogs& dialog) {
    seen.push_back(
        {dialog.PopupParent(), dialog.Left + dialog.Width / 2, dialog.Top + dialog.Height / 2});
    dialog.BBOK.FireClick();
  });

  struct Case {
    const char* name;
    TForm* raisedBy;
  };
  const Case cases[] = {
      {"main page with a child open", &Main()},
      {"child page", child},
      {"main page again", &Main()},
      {"child page again", child},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    auto& engine = c.raisedBy == &Main() ? MainEngine() : EngineOf(*child);
    auto answer = engine.SimulateScriptDialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, "请缴费");
    EXPECT_TRUE(answer.Accepted);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].parent, c.raisedBy);
    const TRect owner = c.raisedBy->BoundsRect();
    EXPECT_NEAR(seen[0].centreX, owner.Left + owner.Width / 2, 1);
    EXPECT_NEAR(seen[0].centreY, owner.Top + owner.Height / 2, 1);
  }
}

}  // namespace
