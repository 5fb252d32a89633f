// What every window of the shell does alike, main window and child window:
// its glyphs' hover, moves told to its browser, the page's focus, the
// injected script, and recovery when its page's web process ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/HeadlessLog.h"
#include "shellwindow/AnswerLimit.h"
#include "shellwindow/PageScripts.h"
#include "shellwindow/WindowMessages.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using nlohmann::json;
using namespace platform;

enum class Kind { kMain, kChild };

// The controls both layouts have, by their stored names.
struct Controls {
  TImage *imgMin, *imgMax, *imgMax2, *imgCls;
  TPanel *plMin, *plMax, *plMax2, *plClose, *Panel1;
};
template <class Form>
Controls ControlsOf(Form& f) {
  return {&f.strip.imgMin, &f.strip.imgMax, &f.strip.imgMax2, &f.strip.imgCls, &f.strip.plMin,
          &f.strip.plMax,  &f.strip.plMax2, &f.strip.plClose, &f.Panel1};
}

class EveryWindowTest : public BridgeTest, public testing::WithParamInterface<Kind> {
 protected:
  void ConfigureSettings(ShellSettings& settings) override {
    BridgeTest::ConfigureSettings(settings);
    settings.titlebar.btMinHoverColor = 0x000011;
    settings.titlebar.btMaxHoverColor = 0x002200;
    settings.titlebar.btCloseHoverColor = 0x330000;
  }

  void SetUp() override {
    BridgeTest::SetUp();
    if (HasFatalFailure()) return;
    if (GetParam() == Kind::kChild) {
      child_ = OpenChild({{"bt", "3"}});
      ASSERT_NE(child_, nullptr);
    }
    // The window's page has loaded (and the main window's splash has gone).
    Engine().SimulateNavigationCompleted(true);
    Headless().AdvanceTime(Settings().flash.wait);
    Engine().scripts.clear();
    headless::ClearLoggedEvents();
  }

  ShellWindow& Window() { return child_ != nullptr ? static_cast<ShellWindow&>(*child_) : Main(); }
  Controls Parts() { return child_ != nullptr ? ControlsOf(*child_) : ControlsOf(Main()); }
  headless::HeadlessBrowserEngine& Engine() { return headless::EngineOf(Window().Browser()); }

  // The address of the window's own page, and the page it gives up to.
  std::string OwnPage() const { return child_ != nullptr ? std::string(kServer) + "/" : kServer; }
  bool ShowsGiveUpPage() {
    if (Engine().htmlDocuments.size() != 1) return false;
    const std::string& page = Engine().htmlDocuments[0];
    return child_ != nullptr ? page.find("页面加载失败") != std::string::npos
                             : page == BuildOfflinePage("#58f");
  }
  std::string EndLogged(const char* words) const {
    return (child_ != nullptr ? "child window " + std::to_string(child_->Tag) : "main window") +
           ", reason 3, " + words;
  }
  const char* ReloadWords() const {
    return child_ != nullptr ? "page loaded again" : "home loaded again";
  }
  const char* GiveUpWords() const { return child_ != nullptr ? "error page" : "offline page"; }

  TFWIN* child_ = nullptr;
};

TEST_P(EveryWindowTest, HoverPaintsTheCellInItsButtonsColourAndLeavingRestoresTheStrip) {
  const Controls c = Parts();
  struct Case {
    TImage* glyph;
    TColor hover;
  };
  const Case cases[] = {
      {c.imgMin, 0x000011}, {c.imgMax, 0x002200}, {c.imgMax2, 0x002200}, {c.imgCls, 0x330000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.glyph->Name());
    TControl& cell = *k.glyph->Parent();
    k.glyph->FireMouseEnter();
    EXPECT_EQ(cell.EffectiveColor(), k.hover);
    k.glyph->FireMouseLeave();
    EXPECT_EQ(cell.EffectiveColor(), Settings().titlebar.BgColor);
  }
}

TEST_P(EveryWindowTest, MaximiseAndRestoreGlyphsSwapTheirCells) {
  const Controls c = Parts();
  TForm& form = Window().Form();
  form.SetWindowState(TWindowState::wsNormal);
  c.imgMax->FireClick();
  EXPECT_EQ(form.WindowState(), TWindowState::wsMaximized);
  EXPECT_TRUE(c.plMax2->Visible);
  EXPECT_FALSE(c.plMax->Visible);
  c.imgMax2->FireClick();
  EXPECT_EQ(form.WindowState(), TWindowState::wsNormal);
  EXPECT_TRUE(c.plMax->Visible);
  EXPECT_FALSE(c.plMax2->Visible);
}

TEST_P(EveryWindowTest, MovesTellTheBrowser) {
  TForm& form = Window().Form();
  const int before = Engine().parentMovedNotifications;
  form.NativeBoundsChanged(form.Left + 10, form.Top, form.Width, form.Height);
  form.NativeBoundsChanged(form.Left, form.Top + 10, form.Width, form.Height);
  EXPECT_EQ(Engine().parentMovedNotifications, before + 2);
}

TEST_P(EveryWindowTest, FocusPageGivesTheBrowserTheFocus) {
  PostMessage(Window().Form().Handle(), WM_FOCUSPAGE, 0, 0);
  Headless().RunPending();
  EXPECT_EQ(Engine().focusMoves, std::vector{COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC});
}

TEST_P(EveryWindowTest, TheBrowserStopsWaitingForASilentServerAtTheLimit) {
  EXPECT_EQ(Engine().navigationAnswerLimitMs, NavigationAnswerLimitMs());
  EXPECT_GT(Engine().navigationAnswerLimitMs, 0);
}

TEST_P(EveryWindowTest, EveryLoadedDocumentGetsTheInjectedScript) {
  Engine().SimulateDOMContentLoaded();
  Engine().SimulateDOMContentLoaded();
  EXPECT_EQ(Engine().scripts, std::vector<std::string>(2, kInjectedPageScript));
}

// Each end reloads the window's own page behind its panel, until the third
// end within a minute: then the page that says so, never a reload for ever.
// Once the ends are a minute old, the next end reloads again.
TEST_P(EveryWindowTest, ProcessEndsReloadUntilTheThirdWithinAMinute) {
  const Controls c = Parts();
  struct Step {
    int afterMs;
    bool givesUp;
  };
  const Step steps[] = {{0, false}, {20000, false}, {20000, true}, {10, true}, {60001, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.afterMs);
    Headless().AdvanceTime(step.afterMs);
    Engine().htmlDocuments.clear();
    const std::size_t navigations = Engine().navigations.size();
    Engine().SimulateProcessFailed();
    Headless().RunPending();
    ASSERT_FALSE(headless::LoggedEvents().empty());
    EXPECT_EQ(headless::LoggedEvents().back().event, "web-process-ended");
    if (step.givesUp) {
      EXPECT_EQ(headless::LoggedEvents().back().detail, EndLogged(GiveUpWords()));
      EXPECT_TRUE(ShowsGiveUpPage());
      EXPECT_EQ(Engine().navigations.size(), navigations);
    } else {
      EXPECT_EQ(headless::LoggedEvents().back().detail, EndLogged(ReloadWords()));
      EXPECT_TRUE(Engine().htmlDocuments.empty());
      ASSERT_EQ(Engine().navigations.size(), navigations + 1);
      EXPECT_EQ(Engine().navigations.back(), OwnPage());
      EXPECT_TRUE(c.Panel1->Visible);
    }
    Engine().SimulateNavigationCompleted(true);
    Headless().AdvanceTime(Settings().flash.wait);
  }
  EXPECT_EQ(WindowByNumber(Window().Number()), &Window()) << "the window keeps its number";
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryWindowTest, testing::Values(Kind::kMain, Kind::kChild),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::kMain ? "MainWindow" : "ChildWindow";
                         });

}  // namespace
