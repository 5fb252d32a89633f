// A child window's glyphs, its window messages, and its table entry, which
// never outlives the window however it closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/Speech.h"
#include "shellwindow/WindowMessages.h"
#include "tests/unit/support/BridgeFixture.h"
#include "tests/unit/support/SmallStack.h"

namespace {

using nlohmann::json;
using platform::TWindowState;

class ChildLifetimeTest : public BridgeTest {};

TEST_F(ChildLifetimeTest, GlyphClicksActOnThisWindowOnly) {
  TFWIN* child = OpenChild({{"bt", "3"}});
  ASSERT_NE(child, nullptr);
  child->strip.imgMax.FireClick();
  EXPECT_EQ(child->WindowState(), TWindowState::wsMaximized);
  EXPECT_TRUE(child->strip.plMax2.Visible);
  EXPECT_FALSE(child->strip.plMax.Visible);
  child->strip.imgMax2.FireClick();
  EXPECT_EQ(child->WindowState(), TWindowState::wsNormal);
  EXPECT_EQ(child->Width, 600);
  EXPECT_EQ(child->Height, 800);
  EXPECT_TRUE(child->strip.plMax.Visible);
  child->strip.imgMin.FireClick();
  EXPECT_EQ(child->WindowState(), TWindowState::wsMinimized);
  EXPECT_EQ(Headless().applicationMinimized, 0);
  EXPECT_EQ(Main().WindowState(), TWindowState::wsMaximized);

  const std::int32_t number = child->Tag;
  const platform::THandle handle = child->Handle();
  child->strip.imgCls.FireClick();
  EXPECT_FALSE(child->Visible);
  EXPECT_EQ(ChildWindows[number], nullptr);
  Headless().RunPending();
  EXPECT_EQ(platform::FindForm(handle), nullptr);  // freed
  EXPECT_TRUE(Main().Visible);
}

// However a child closes, WM_SHOWCHILDMODAL for its number finds nothing.
TEST_F(ChildLifetimeTest, AClosedChildsNumberReachesNothing) {
  struct Case {
    const char* how;
    void (*close)(TFWIN& child);
  };
  const Case cases[] = {
      {"page close",
       [](TFWIN& child) {
         platform::headless::EngineOf(child.WVBrowser1).SimulateWebMessage(R"({"do":"close"})");
       }},
      {"close glyph", [](TFWIN& child) { child.strip.imgCls.FireClick(); }},
      {"window manager", [](TFWIN& child) { child.NativeCloseRequested(); }},
      {"its owner freed", [](TFWIN& child) { delete child.Owner(); }},
  };
  for (const Case& c : cases) {
    TFWIN* owner = OpenChild(json::object());
    ASSERT_NE(owner, nullptr) << c.how;
    TFWIN* child = OpenChild({{"w", 20}, {"h", 20}}, owner);
    ASSERT_NE(child, nullptr) << c.how;
    const std::int32_t number = child->Tag;

    c.close(*child);
    EXPECT_EQ(ChildWindows[number], nullptr) << c.how;
    int modalShown = 0;
    Headless().onModal = [&modalShown](platform::TForm&) { ++modalShown; };
    platform::PostMessage(Main().Handle(), WM_SHOWCHILDMODAL, number, 0);
    Headless().RunPending();
    EXPECT_EQ(modalShown, 0) << c.how;
    Headless().onModal = nullptr;
  }
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

// Once a child starts closing, its page no longer drives anything: a handler
// that fires twice must not call the opener back twice, and nothing the page
// sends before the loop frees the window (a new window, by message or by
// window.open, a print, speech) is carried out.
TEST_F(ChildLifetimeTest, AClosingChildsMessagesAreDropped) {
  struct Case {
    const char* how;
    void (*close)(TFWIN& child);
    std::size_t callbacks;  // from the close itself
  };
  const Case cases[] = {
      {"page close with ref",
       [](TFWIN& child) {
         platform::headless::EngineOf(child.WVBrowser1)
             .SimulateWebMessage(R"({"do":"close","close":{"ref":1,"val":"'first'"}})");
       },
       1},
      {"close glyph", [](TFWIN& child) { child.strip.imgCls.FireClick(); }, 0},
      {"window manager", [](TFWIN& child) { child.NativeCloseRequested(); }, 0},
  };
  const std::string later[] = {
      Message("close", {{"ref", 1}, {"val", "'again'"}}),
      Message("url", {{"u", "/other.html"}}),
      Message("Print", {{"pl", 1}}),
      Message("Speak", {{"txt", "closing"}}),
      Message("Max", json::object()),
  };
  for (const Case& c : cases) {
    TFWIN* child = OpenChild({{"bt", "3"}});
    ASSERT_NE(child, nullptr) << c.how;
    MainEngine().scripts.clear();
    SpeakText.clear();
    const std::int32_t windowsBefore = WindowCounter;
    platform::headless::HeadlessBrowserEngine& engine = EngineOf(*child);

    c.close(*child);
    for (const std::string& message : later) engine.SimulateWebMessage(message);
    EXPECT_TRUE(engine.SimulateNewWindowRequested(std::string(kServer) + "/x.html#0").Handled)
        << c.how;

    EXPECT_EQ(CallsOf(MainEngine(), "ref").size(), c.callbacks) << c.how;
    EXPECT_EQ(WindowCounter, windowsBefore) << c.how;
    EXPECT_TRUE(engine.printJobs.empty()) << c.how;
    EXPECT_NE(child->WindowState(), TWindowState::wsMaximized) << c.how;
    Headless().RunPending();  // the window is freed; posted speech would run now
    EXPECT_TRUE(SpeakText.empty()) << c.how;
    EXPECT_TRUE(Headless().spokenTexts.empty()) << c.how;
  }
}

// Each child opened from the one before: closing the first frees the whole
// chain at the next turn of the loop, without recursing once per window (on
// the small stack, a recursion over 5,000 windows overflows; the toolkit's
// own test frees 20,000 plain forms).
TEST_F(ChildLifetimeTest, ClosingTheFirstOfALongChainFreesItWithoutRecursion) {
  constexpr int kChain = 5000;
  std::vector<std::int32_t> numbers;
  TFWIN* first = OpenChild(json::object());
  ASSERT_NE(first, nullptr);
  TFWIN* last = first;
  numbers.push_back(first->Tag);
  for (int i = 1; i < kChain; ++i) {
    last = OpenChild({{"w", 1}, {"h", 1}}, last);
    ASSERT_NE(last, nullptr) << i;
    numbers.push_back(last->Tag);
  }

  SendFrom(*first, R"({"do":"close"})");
  RunOnSmallStack([] { Headless().RunPending(); });

  for (std::int32_t number : numbers) ASSERT_EQ(ChildWindows[number], nullptr) << number;
  EXPECT_EQ(Headless().engines.size(), 1u);  // the main window's
  EXPECT_TRUE(Main().Visible);
}

TEST_F(ChildLifetimeTest, ShowChildModalIgnoresNumbersWithoutAWindow) {
  TFWIN* child = OpenChild(json::object());
  ASSERT_NE(child, nullptr);
  int modalShown = 0;
  Headless().onModal = [&modalShown](platform::TForm&) { ++modalShown; };
  for (std::uintptr_t number : {std::uintptr_t{0}, std::uintptr_t{1}, std::uintptr_t{3},
                                std::uintptr_t{30002}, ~std::uintptr_t{0}}) {
    platform::PostMessage(Main().Handle(), WM_SHOWCHILDMODAL, number, 0);
  }
  Headless().RunPending();
  EXPECT_EQ(modalShown, 0);
  platform::PostMessage(Main().Handle(), WM_SHOWCHILDMODAL, 2, 0);
  Headless().RunPending();
  EXPECT_EQ(modalShown, 1);
}

}  // namespace
